#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "package/PackageFile.h"

// A package file's size and the SHA-256 of all its bytes, as the update history records them.
struct CPackageDigest {
    int64_t size = -1;   // -1: it could not be read to the end
    std::string sha256;  // 64 hexadecimal digits; empty with size -1

    bool Taken() const { return size >= 0; }
};

// Of a package that is open, read through its descriptor from its start to its end (the
// file's position is not used).
CPackageDigest DigestOfOpenPackage(const CPackageFile& file);

// One pass over an open package from its start to its end: its digest, and on the way the
// `count` bytes at `offset` copied into `out`, so that the bytes sent are the bytes hashed.
// Size -1 when a read fails or the file ends before `offset + count`.
CPackageDigest ReadWithDigest(const CPackageFile& file, int64_t offset, uint8_t* out, size_t count);
