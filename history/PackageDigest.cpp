/*
 * Computes a package's size and SHA-256 by reading it with ReadAt in 64 KiB pieces from offset 0
 * until a read returns nothing; DigestOfPackage opens the file first.
 */
#include "history/PackageDigest.h"

#include <vector>

#include "common/Sha256.h"

CPackageDigest DigestOfOpenPackage(const CPackageFile& file) {
    if (!file.IsOpen()) {
        return {};
    }
    CSha256 hash;
    std::vector<uint8_t> buffer(64 * 1024);
    int64_t at = 0;
    for (;;) {
        const int64_t got = file.ReadAt(at, buffer.data(), buffer.size());
        // A failed read anywhere gives the default digest, size -1 and no hash, never a partial
        // one.
        if (got < 0) {
            return {};
        }
        if (got == 0) {
            break;
        }
        hash.Update(buffer.data(), static_cast<size_t>(got));
        at += got;
    }
    return {at, CSha256::Hex(hash.Final())};
}

CPackageDigest DigestOfPackage(const std::string& path) {
    CPackageFile file;
    if (!file.Open(path)) {
        return {};
    }
    return DigestOfOpenPackage(file);
}
