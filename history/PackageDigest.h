#pragma once

#include <cstdint>
#include <string>

#include "package/PackageFile.h"

// A package file's size and the SHA-256 of all its bytes, as the history records them.
struct CPackageDigest {
    int64_t size = -1;   // -1: it could not be read to the end
    std::string sha256;  // 64 hexadecimal digits; empty with size -1
};

// Of a package that is open (read from its start; the file's position is not used).
CPackageDigest DigestOfOpenPackage(const CPackageFile& file);
// Of the package at `path`; size -1 when it cannot be opened or read.
CPackageDigest DigestOfPackage(const std::string& path);
