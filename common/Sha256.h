#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 (FIPS 180-4), fed in pieces of any size. Identifies a package file in the update
// history, so that the same file can be found again and a changed one told apart.
class CSha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    CSha256();
    void Update(const uint8_t* data, size_t length);
    // The digest of everything fed so far; the object must not be fed afterwards.
    Digest Final();

    // The digest as 64 lower-case hexadecimal digits.
    static std::string Hex(const Digest& digest);

private:
    void Compress(const uint8_t* block);

    std::array<uint32_t, 8> m_state;
    std::array<uint8_t, 64> m_block{};
    size_t m_blockUsed = 0;
    uint64_t m_totalBytes = 0;
};
