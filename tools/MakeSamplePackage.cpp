// Writes the sample firmware package that the demo and the quick start use: made-up image bytes
// for several gamepad models, with and without beta numbers, in sizes that are not multiples of
// the 46-byte block.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "package/FirmwarePackage.h"

namespace {

struct SampleRecord {
    uint32_t productId;
    uint16_t version;
    uint16_t beta;
    uint32_t startAddress;
    uint32_t imageSize;
};

constexpr SampleRecord kRecords[] = {
    {0x1A41, 105, 0, 0x4000, 30001}, {0x1A5C, 257, 0, 0x4000, 65547},
    {0x1B61, 300, 2, 0x4000, 20000}, {0x1C71, 110, 0, 0x8000, 4097},
    {0x1D80, 200, 1, 0x4000, 12345},
};

void AppendImage(std::vector<uint8_t>& out, const SampleRecord& r) {
    uint32_t x = r.productId * 2654435761u ^ r.version;
    for (uint32_t i = 0; i < r.imageSize; ++i) {
        x = x * 1664525u + 1013904223u;
        out.push_back(static_cast<uint8_t>(x >> 24));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.dat\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> package;
    for (const SampleRecord& r : kRecords) {
        FirmwareHeader header;
        header.productId = r.productId;
        header.version = r.version;
        header.beta = r.beta;
        header.startAddress = r.startAddress;
        header.imageSize = r.imageSize;
        uint8_t bytes[FirmwareHeader::kSize];
        header.Encode(bytes);
        package.insert(package.end(), bytes, bytes + sizeof bytes);
        AppendImage(package, r);
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(package.data()),
              static_cast<std::streamsize>(package.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
