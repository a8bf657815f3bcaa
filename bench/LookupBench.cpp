/*
 * Writes a package with one record per supported product id to a temporary folder, each image
 * sized so the records together come to about packageBytes. It then times repeated lookups of the
 * last record.
 */
#include "bench/LookupBench.h"

#include <chrono>
#include <vector>

#include "common/TempFolder.h"
#include "package/FirmwarePackage.h"
#include "package/PackageWriter.h"

CSamples TimeLookup(uint64_t packageBytes, int runs, int lookups, std::string& failure) {
    const CTempFolder dir("kestrix-bench");
    const std::string path = dir.File("package.dat");
    const size_t count = SupportedProductIds.size();
    // Each record is a header plus an image, so the image gets its share less the header: with 9
    // ids and 900000 bytes, 100000 minus FirmwareHeader::kSize.
    const auto imageSize = static_cast<uint32_t>(packageBytes / count - FirmwareHeader::kSize);
    CPackageWriter package;
    for (uint32_t productId : SupportedProductIds) {
        package.Add(productId, imageSize);
    }
    if (!dir.IsValid()) {
        failure = "cannot make a temporary directory";
        return {};
    }
    if (!package.Write(path, &failure)) {
        return {};
    }
    const uint32_t wanted = SupportedProductIds.back();
    // The wanted record comes after count - 1 records of equal size, so its offset is that size
    // times count - 1.
    const int64_t expected = int64_t{FirmwareHeader::kSize + imageSize} * int64_t(count - 1);
    CSamples samples;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < lookups; ++i) {
            const int32_t offset = FindFirmwareRecord(path, wanted);
            if (offset != expected) {
                failure = "the lookup answered " + std::to_string(offset) + ", not " +
                          std::to_string(expected);
                return {};
            }
        }
        const std::chrono::duration<double, std::micro> took =
            std::chrono::steady_clock::now() - start;
        // Dividing by the lookups makes each sample microseconds per lookup.
        samples.Add(took.count() / lookups);
    }
    return samples;
}
