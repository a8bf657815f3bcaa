// The signature beside a package, made by the minisign tool at test time in both of its formats.
#include "package/PackageSignature.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "MinisignTool.h"
#include "common/TempFolder.h"

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, because
// the stream's iterator then starts at its end.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's contents. The temporary stream is flushed and closed at the end of the
// statement, so the next read sees the new bytes.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A key that fails to parse is reported without stopping the test. A default-constructed key is
// returned so the fixture can still be set up.
CMinisignKey KeyFrom(const std::string& pubFile, const std::string& name) {
    const std::optional<CMinisignKey> key = ParseMinisignPublicKey(ReadAll(pubFile), name);
    EXPECT_TRUE(key.has_value()) << pubFile;
    return key.value_or(CMinisignKey{});
}

class PackageSignature : public ::testing::Test {
protected:
    // Two key pairs are made, but only the vendor's public key is trusted, so a signature by the
    // stranger's key gives the Untrusted state.
    void SetUp() override {
        ASSERT_TRUE(MinisignTool::MakeKeyPair(m_dir.Path(), "vendor"));
        ASSERT_TRUE(MinisignTool::MakeKeyPair(m_dir.Path(), "stranger"));
        m_trusted = {KeyFrom(m_dir.File("vendor.pub"), "vendor")};
    }

    // The check of the package "abc" (whose SHA-256 is known) after `change` has had its way
    // with the package and its signature file.
    CSignatureCheck Check(bool legacy, const std::string& signer,
                          const std::function<void(const std::string&)>& change) {
        const std::string package = m_dir.File("firmware.dat");
        WriteAll(package, "abc");
        // Every case reuses the same package path, so a signature left by the previous case is
        // removed first. With an empty signer no signature file exists, and the check sees an
        // unsigned package.
        std::remove((package + ".minisig").c_str());
        if (!signer.empty()) {
            EXPECT_TRUE(MinisignTool::Sign(package, m_dir.File(signer + ".key"), legacy));
        }
        // The change runs after signing, so whatever it does tampers with a package or signature
        // that is already signed.
        change(package);
        CPackageFile file;
        EXPECT_TRUE(file.Open(package));
        return CheckPackageSignature(file, SignatureFileOf(package), m_trusted);
    }

    CTempFolder m_dir;
    std::vector<CMinisignKey> m_trusted;
};

const char* const kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const char* const kAbdSha256 = "a52d159f262b2c6ddb724a61840befc36eb30c88877a4030b65cbe86298449c9";

TEST_F(PackageSignature, FourStatesInBothFormats) {
    const auto unchanged = [](const std::string&) {};
    const auto flipByte = [](const std::string& package) { WriteAll(package, "abd"); };
    const auto editTrustedComment = [](const std::string& package) {
        std::string text = ReadAll(package + ".minisig");
        // Upper-casing six letters keeps the file's layout and line lengths, so only the signature
        // over the trusted comment can tell the edited file apart.
        text.replace(text.find("signed for the tests"), 6, "SIGNED");
        WriteAll(package + ".minisig", text);
    };
    const auto damageSignature = [](const std::string& package) {
        WriteAll(package + ".minisig", "untrusted comment: x\nnot base64 at all\n");
    };
    const struct {
        const char* name;
        const char* signer;  // "": no signature file
        std::function<void(const std::string&)> change;
        ESignatureState state;
    } kCases[] = {
        {"signed", "vendor", unchanged, ESignatureState::Signed},
        {"not signed", "", unchanged, ESignatureState::NotSigned},
        {"another key", "stranger", unchanged, ESignatureState::Untrusted},
        {"package changed", "vendor", flipByte, ESignatureState::Bad},
        {"trusted comment changed", "vendor", editTrustedComment, ESignatureState::Bad},
        {"damaged signature file", "vendor", damageSignature, ESignatureState::Bad},
    };
    // Each of the six cases runs first in the prehashed format and then in the legacy one, with
    // the package and its signature made afresh each time.
    for (const bool legacy : {false, true}) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? ", legacy" : ", prehashed"));
            const CSignatureCheck check = Check(legacy, c.signer, c.change);
            EXPECT_EQ(check.state, c.state);
            // The signer's name is the one given to KeyFrom when the trusted key was parsed. In
            // every state other than Signed it is empty.
            EXPECT_EQ(check.signer, c.state == ESignatureState::Signed ? "vendor" : "");
            // The digest is of the package as it is now.
            const std::string content = ReadAll(m_dir.File("firmware.dat"));
            // The digest is reported in every state, Bad and NotSigned included. Only flipByte
            // turns the content into "abd".
            EXPECT_EQ(check.sha256, content == "abc" ? kAbcSha256 : kAbdSha256);
        }
    }
}

// The eight id bytes are read as a little-endian number and printed in upper-case hex without
// leading zeros. The bytes EF CD AB 89 67 45 23 01 make 0x0123456789ABCDEF, printed
// "123456789ABCDEF", and all-zero bytes print "0".
TEST(MinisignKeyId, PrintedAsMinisignPrintsIt) {
    EXPECT_EQ(MinisignKeyIdText({0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}),
              "123456789ABCDEF");
    EXPECT_EQ(MinisignKeyIdText({0x01, 0, 0, 0, 0, 0, 0, 0x0A}), "A00000000000001");
    EXPECT_EQ(MinisignKeyIdText({0x10, 0, 0, 0, 0, 0, 0, 0}), "10");
    EXPECT_EQ(MinisignKeyIdText({0, 0, 0, 0, 0, 0, 0, 0}), "0");
}

TEST(MinisignPublicKey, NamedByItsCommentElseByItsFile) {
    CTempFolder dir;
    ASSERT_TRUE(MinisignTool::MakeKeyPair(dir.Path(), "it-department"));
    const std::string text = ReadAll(dir.File("it-department.pub"));
    const std::optional<CMinisignKey> own = ParseMinisignPublicKey(text, "it-department");
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->name, "it-department");  // minisign's own comment names nobody
    // minisign prints the key's id in its own comment.
    EXPECT_NE(text.find(MinisignKeyIdText(own->id)), std::string::npos);
    // Replaces only the first line, the untrusted comment, and keeps the key line as minisign
    // wrote it. A comment that carries a name then wins over the name passed in.
    const std::string named = "untrusted comment: Example Corp. IT" + text.substr(text.find('\n'));
    EXPECT_EQ(ParseMinisignPublicKey(named, "file")->name, "Example Corp. IT");
    // Refused: empty text, a comment with no key line, a comment followed by a four-character key
    // line, and a key line whose comment line has been cut off.
    const std::string bad[] = {"", "untrusted comment: x\n", "untrusted comment: x\nRWQ=\n",
                               text.substr(text.find('\n') + 1)};
    for (const std::string& b : bad) {
        EXPECT_FALSE(ParseMinisignPublicKey(b, "file").has_value()) << b;
    }
}

}  // namespace
