#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// True when `signature` is a valid Ed25519 signature (RFC 8032) of the `length` bytes at
// `message` by the holder of `publicKey`; verified by libgcrypt.
bool VerifyEd25519(const std::array<uint8_t, 32>& publicKey,
                   const std::array<uint8_t, 64>& signature, const uint8_t* message, size_t length);
