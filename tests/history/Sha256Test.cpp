// SHA-256 against the standard test vectors, fed whole and in uneven pieces.
#include <gtest/gtest.h>

#include <string>

#include "common/Sha256.h"

namespace {

// The message is repeated repeat times before hashing, so the million-'a' vector needs no
// million-byte literal.
struct DigestCase {
    std::string message;
    size_t repeat;
    const char* digest;
};

// The copies are joined, then fed in chunks of piece bytes, with a shorter last chunk. For
// example, 56 bytes in pieces of 63 go as a single chunk of 56. An empty message makes no Update
// call, so Final runs on no input.
std::string DigestOf(const DigestCase& c, size_t piece) {
    std::string whole;
    for (size_t i = 0; i < c.repeat; ++i) {
        whole += c.message;
    }
    CSha256 hash;
    for (size_t at = 0; at < whole.size(); at += piece) {
        const size_t length = std::min(piece, whole.size() - at);
        hash.Update(reinterpret_cast<const uint8_t*>(whole.data()) + at, length);
    }
    return CSha256::Hex(hash.Final());
}

TEST(Sha256, StandardVectorsWholeAndInPieces) {
    const DigestCase cases[] = {
        {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         1, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // 55 and 56 bytes: the length goes into the last block or needs one more.
        {"a", 55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {"a", 56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    };
    for (const DigestCase& c : cases) {
        // A piece of 1000000 feeds every case whole, and 1 feeds it byte by byte. Pieces of 63 and
        // 65 straddle the 64-byte block boundary from either side, so the buffering across Update
        // calls is exercised.
        for (const size_t piece : {size_t{1000000}, size_t{1}, size_t{63}, size_t{65}}) {
            EXPECT_EQ(DigestOf(c, piece), c.digest)
                << c.repeat << " x \"" << c.message.substr(0, 8) << "\" in pieces of " << piece;
        }
    }
}

}  // namespace
