#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct gcry_md_handle;

// A message digest of libgcrypt, fed in pieces of any size. Move-only.
class CDigest {
public:
    enum class EKind { Sha256, Blake2b512 };

    explicit CDigest(EKind kind);
    ~CDigest();
    CDigest(CDigest&& other) noexcept;
    CDigest& operator=(CDigest&& other) noexcept;
    CDigest(const CDigest&) = delete;
    CDigest& operator=(const CDigest&) = delete;

    void Update(const uint8_t* data, size_t length);
    // The digest of everything fed so far (32 bytes for SHA-256, 64 for BLAKE2b-512); the
    // object must not be fed afterwards.
    std::vector<uint8_t> Final();

private:
    gcry_md_handle* m_handle = nullptr;
    int m_algorithm = 0;
};

// Lower-case hexadecimal digits of `bytes`.
std::string HexOf(const std::vector<uint8_t>& bytes);
