#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Digest.h"

// SHA-256 (FIPS 180-4) of libgcrypt, fed in pieces of any size. Identifies a package file in
// the update history, so that the same file can be found again and a changed one told apart.
class CSha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    CSha256() = default;
    void Update(const uint8_t* data, size_t length) { m_digest.Update(data, length); }
    // The digest of everything fed so far; the object must not be fed afterwards.
    Digest Final();

    // The digest as 64 lower-case hexadecimal digits.
    static std::string Hex(const Digest& digest);

private:
    CDigest m_digest{CDigest::EKind::Sha256};
};
