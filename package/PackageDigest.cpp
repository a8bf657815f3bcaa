/*
 * Hashes a whole open package in one pass and can copy a byte range out of the same pieces that
 * are hashed; DigestOfOpenPackage is that pass with nothing copied.
 */
#include "package/PackageDigest.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/Sha256.h"

CPackageDigest DigestOfOpenPackage(const CPackageFile& file) {
    return ReadWithDigest(file, 0, nullptr, 0);
}

CPackageDigest ReadWithDigest(const CPackageFile& file, int64_t offset, uint8_t* out,
                              size_t count) {
    if (!file.IsOpen()) {
        return {};
    }
    CSha256 hash;
    std::vector<uint8_t> buffer(64 * 1024);
    const int64_t wantedEnd = offset + static_cast<int64_t>(count);
    int64_t at = 0;
    for (;;) {
        const int64_t got = file.ReadAt(at, buffer.data(), buffer.size());
        if (got < 0) {
            return {};
        }
        if (got == 0) {
            break;
        }
        hash.Update(buffer.data(), static_cast<size_t>(got));
        // The part of the wanted range that this piece holds.
        const int64_t from = std::max(at, offset);
        const int64_t to = std::min(at + got, wantedEnd);
        if (from < to) {
            std::memcpy(out + (from - offset), buffer.data() + (from - at),
                        static_cast<size_t>(to - from));
        }
        at += got;
    }
    // A file shorter than the wanted range gives size -1 even though all of it was hashed.
    if (at < wantedEnd) {
        return {};
    }
    return {at, CSha256::Hex(hash.Final())};
}
