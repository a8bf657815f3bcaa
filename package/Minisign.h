#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The formats of the minisign tool. A public key file: a line "untrusted comment: ...", then in
// base64 "Ed", the key's 8-byte id and its 32-byte Ed25519 key. A signature file: a line
// "untrusted comment: ...", in base64 the algorithm ("Ed": the file itself was signed; "ED":
// its BLAKE2b-512 digest), the key id and the 64-byte signature, a line "trusted comment: ...",
// and in base64 the global signature, of the signature followed by the trusted comment.

struct CMinisignKey {
    std::array<uint8_t, 8> id{};
    std::array<uint8_t, 32> key{};
    std::string name;  // who signs with it, as the window and the command line name them
};

struct CMinisignSignature {
    bool prehashed = false;  // "ED"
    std::array<uint8_t, 8> keyId{};
    std::array<uint8_t, 64> signature{};
    std::string trustedComment;  // after "trusted comment: "
    std::array<uint8_t, 64> globalSignature{};
};

// The key in the text of a public key file; nothing when the text is not one. Its name is the
// file's comment, unless that is minisign's own ("minisign public key ID") or empty: then
// `fileName` (the file's name without ".pub").
std::optional<CMinisignKey> ParseMinisignPublicKey(std::string_view text,
                                                   const std::string& fileName);

// The signature in the text of a signature file; nothing when the text is not one.
std::optional<CMinisignSignature> ParseMinisignSignature(std::string_view text);

// A key id as minisign prints it: the little-endian number in upper-case hexadecimal, without
// leading zeros (so that it can be compared with what minisign shows).
std::string MinisignKeyIdText(const std::array<uint8_t, 8>& id);
