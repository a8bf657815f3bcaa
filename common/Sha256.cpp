/*
 * Copies CDigest's SHA-256 result into a 32-byte array and prints digests as hex through HexOf.
 */
#include "common/Sha256.h"

#include <algorithm>
#include <vector>

CSha256::Digest CSha256::Final() {
    const std::vector<uint8_t> bytes = m_digest.Final();
    Digest digest{};
    std::copy_n(bytes.begin(), digest.size(), digest.begin());
    return digest;
}

std::string CSha256::Hex(const Digest& digest) {
    return HexOf(std::vector<uint8_t>(digest.begin(), digest.end()));
}
