/*
 * Wraps a libgcrypt digest handle. The constructor opens it for SHA-256 or BLAKE2b-512, Update
 * feeds it, and Final reads the result. The destructor closes it unless a move has taken the
 * handle.
 */
#include "common/Digest.h"

#include <gcrypt.h>

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "common/Gcrypt.h"

CDigest::CDigest(EKind kind)
    : m_algorithm(kind == EKind::Sha256 ? GCRY_MD_SHA256 : GCRY_MD_BLAKE2B_512) {
    EnsureGcryptReady();
    if (gcry_md_open(&m_handle, m_algorithm, 0) != 0) {
        throw std::runtime_error("libgcrypt offers no such digest");
    }
}

CDigest::~CDigest() {
    if (m_handle != nullptr) {
        gcry_md_close(m_handle);
    }
}

CDigest::CDigest(CDigest&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_algorithm(other.m_algorithm) {}

CDigest& CDigest::operator=(CDigest&& other) noexcept {
    // Swapping hands this object's old handle to `other`, whose destructor then closes it.
    std::swap(m_handle, other.m_handle);
    std::swap(m_algorithm, other.m_algorithm);
    return *this;
}

void CDigest::Update(const uint8_t* data, size_t length) {
    gcry_md_write(m_handle, data, length);
}

std::vector<uint8_t> CDigest::Final() {
    const unsigned char* digest = gcry_md_read(m_handle, m_algorithm);
    // gcry_md_read finalises the hash. The length follows from the algorithm: 32 bytes for
    // SHA-256, 64 for BLAKE2b-512.
    return {digest, digest + gcry_md_get_algo_dlen(m_algorithm)};
}

std::string HexOf(const std::vector<uint8_t>& bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        char pair[3];
        // Three chars: two digits and the terminator.
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}
