/*
 * Parses minisign public key and signature files into fixed-size byte arrays, and prints key ids
 * as minisign does. Both parsers split the text into lines and check the comment prefixes. They
 * then decode the base64 lines with a local decoder and check the algorithm bytes and decoded
 * lengths before copying fields out. Nothing here checks a signature cryptographically. Any
 * mismatch gives an empty optional rather than a partial result.
 */
#include "package/Minisign.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    // Any other character, '=' included, is -1, which DecodeBase64 takes as a refusal.
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// Standard base64 with its padding; nothing for any other character or a length that is no
// multiple of four.
std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    size_t padding = 0;
    // Only up to two trailing '=' count as padding; one anywhere else fails at Base64Value.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    std::vector<uint8_t> bytes;
    uint32_t group = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Padding positions count as zero bits, and their bytes are cut off after the loop: 8
        // characters with one '=' give 6 bytes, resized to 5. An empty text gives no bytes.
        const int value = i >= text.size() - padding ? 0 : Base64Value(text[i]);
        if (value < 0) {
            return std::nullopt;
        }
        group = (group << 6) | static_cast<uint32_t>(value);
        if (i % 4 == 3) {
            bytes.push_back(static_cast<uint8_t>(group >> 16));
            bytes.push_back(static_cast<uint8_t>(group >> 8));
            bytes.push_back(static_cast<uint8_t>(group));
            group = 0;
        }
    }
    bytes.resize(bytes.size() - padding);
    return bytes;
}

// The file's lines, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> LinesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // A final line end adds no empty line, but an empty line inside the text is kept, so the
        // indexes match the file's lines.
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

std::string_view Trimmed(std::string_view text) {
    // Only spaces and tabs are cut; line ends were already removed by LinesOf.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

template <size_t N>
void CopyInto(std::array<uint8_t, N>& into, const std::vector<uint8_t>& from, size_t at) {
    // Reads N bytes from `at`; the callers check the decoded length first, so the copy stays
    // inside `from`.
    std::copy_n(from.begin() + static_cast<long>(at), N, into.begin());
}

}  // namespace

std::optional<CMinisignKey> ParseMinisignPublicKey(std::string_view text,
                                                   const std::string& fileName) {
    const std::vector<std::string_view> lines = LinesOf(text);
    // Only the first two lines are used; anything after them is ignored.
    if (lines.size() < 2 || lines[0].substr(0, kUntrusted.size()) != kUntrusted) {
        return std::nullopt;
    }
    const auto bytes = DecodeBase64(Trimmed(lines[1]));
    // 42 bytes are the two algorithm letters, the 8-byte id and the 32-byte key, copied from
    // positions 2 and 10.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return std::nullopt;
    }
    CMinisignKey key;
    CopyInto(key.id, *bytes, 2);
    CopyInto(key.key, *bytes, 10);
    const std::string_view comment = Trimmed(lines[0].substr(kUntrusted.size()));
    // rfind at position 0 is a starts-with test.
    const bool ownComment = comment.empty() || comment.rfind("minisign public key", 0) == 0;
    key.name = ownComment ? fileName : std::string(comment);
    return key;
}

std::optional<CMinisignSignature> ParseMinisignSignature(std::string_view text) {
    const std::vector<std::string_view> lines = LinesOf(text);
    if (lines.size() < 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
        lines[2].substr(0, kTrusted.size()) != kTrusted) {
        return std::nullopt;
    }
    const auto signature = DecodeBase64(Trimmed(lines[1]));
    const auto global = DecodeBase64(Trimmed(lines[3]));
    // 74 bytes are two letters, the 8-byte key id from position 2 and the 64-byte signature from
    // position 10; the global signature line must decode to exactly 64 bytes.
    if (!signature || signature->size() != 74 || !global || global->size() != 64 ||
        (*signature)[0] != 'E' || ((*signature)[1] != 'd' && (*signature)[1] != 'D')) {
        return std::nullopt;
    }
    CMinisignSignature parsed;
    parsed.prehashed = (*signature)[1] == 'D';
    CopyInto(parsed.keyId, *signature, 2);
    CopyInto(parsed.signature, *signature, 10);
    // Not trimmed, so the comment keeps its exact bytes after the prefix.
    parsed.trustedComment = std::string(lines[2].substr(kTrusted.size()));
    CopyInto(parsed.globalSignature, *global, 0);
    return parsed;
}

std::string MinisignKeyIdText(const std::array<uint8_t, 8>& id) {
    std::string text;
    // Runs from the last byte to the first, so the little-endian id prints its most significant
    // byte first: bytes 34 12 followed by zeros print as 0000000000001234, then as 1234.
    for (size_t i = id.size(); i-- > 0;) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", id[i]);
        text += pair;
    }
    // Clamped to the last digit so that at least one digit remains.
    const size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
    return text.substr(first);
}
