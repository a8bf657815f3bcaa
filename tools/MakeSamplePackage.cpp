// Writes the sample firmware package that the demo and the quick start use: made-up image bytes
// for several gamepad models, with and without beta numbers, in sizes that are not multiples of
// the 46-byte block.
#include <cstdint>
#include <cstdio>
#include <string>

#include "package/PackageWriter.h"

namespace {

struct CSampleRecord {
    uint32_t productId;
    uint16_t version;
    uint16_t beta;
    uint32_t startAddress;
    uint32_t imageSize;
};

constexpr CSampleRecord kRecords[] = {
    {0x1A41, 105, 0, 0x4000, 30001}, {0x1A5C, 257, 0, 0x4000, 65547},
    {0x1B61, 300, 2, 0x4000, 20000}, {0x1C71, 110, 0, 0x8000, 4097},
    {0x1D80, 200, 1, 0x4000, 12345},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.dat\n", argv[0]);
        return 2;
    }
    CPackageWriter package;
    for (const CSampleRecord& r : kRecords) {
        package.Add(r.productId, r.imageSize, r.version, r.beta, r.startAddress, r.productId);
    }
    std::string error;
    if (!package.Write(argv[1], &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    return 0;
}
