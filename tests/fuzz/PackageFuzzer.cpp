// The package walk and header read on arbitrary files. The input is the whole package file,
// written to a memory file and read through its /proc path as the updater reads any file.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "package/FirmwarePackage.h"
#include "package/PackageListing.h"

namespace {

int PackageDescriptor() {
    static const int fd = ::memfd_create("package", MFD_CLOEXEC);
    return fd;
}

bool SameHeader(const FirmwareHeader& a, const FirmwareHeader& b) {
    return a.version == b.version && a.beta == b.beta && a.startAddress == b.startAddress &&
           a.imageSize == b.imageSize && a.productId == b.productId && a.reserved == b.reserved;
}

// What the first record's product ID and every supported one select must agree with the listing:
// the first listed record of that product, or none.
void CheckSelection(const std::string& path, const CPackageListing& listing, uint32_t productId) {
    const int32_t offset = FindFirmwareRecord(path, productId);
    const auto first =
        std::find_if(listing.records.begin(), listing.records.end(),
                     [&](const CPackageRecord& r) { return r.header.productId == productId; });
    if (offset < 0) {
        FUZZ_CHECK(first == listing.records.end());
        return;
    }
    FUZZ_CHECK(first != listing.records.end() && first->offset == offset);
    FirmwareHeader header;
    FUZZ_CHECK(ReadFirmwareHeader(path, offset, header));
    FUZZ_CHECK(SameHeader(header, first->header));
    FUZZ_CHECK(IsImageInsideFile(path, offset, header) == first->imageInsideFile);
}

// Bytes past the end of the file leave the header's earlier values in place.
void CheckShortRead(const std::string& path, const uint8_t* data, size_t size) {
    FirmwareHeader before;
    before.version = 0x1111;
    before.imageSize = 0x22222222;
    before.reserved.fill(0x33);
    uint8_t expected[FirmwareHeader::kSize];
    before.Encode(expected);
    std::memcpy(expected, data, std::min<size_t>(size, sizeof expected));
    FirmwareHeader wanted;
    wanted.Decode(expected);
    FirmwareHeader header = before;
    FUZZ_CHECK(ReadFirmwareHeader(path, 0, header));
    FUZZ_CHECK(SameHeader(header, wanted));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = PackageDescriptor();
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::ftruncate(fd, 0) == 0);
    FUZZ_CHECK(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    const CPackageListing listing = ListFirmwareRecords(path);
    FUZZ_CHECK(listing.fileLength == static_cast<int64_t>(size));
    FUZZ_CHECK(listing.records.empty() == (size < FirmwareHeader::kSize));
    int64_t next = 0;
    for (const CPackageRecord& r : listing.records) {
        FUZZ_CHECK(r.offset == next);  // records follow each other without gaps
        next = r.offset + FirmwareHeader::kSize + int64_t{r.header.imageSize};
        FUZZ_CHECK(!listing.problem.empty() || r.imageInsideFile);
    }
    FUZZ_CHECK(listing.records.size() <= kMaxPackageRecords);
    if (listing.problem.empty()) {
        // The records and a tail of zeros after them (padding) make up the whole file.
        FUZZ_CHECK(next + listing.paddingLength == static_cast<int64_t>(size));
        FUZZ_CHECK(std::all_of(data + next, data + size, [](uint8_t b) { return b == 0; }));
    } else {
        FUZZ_CHECK(listing.paddingLength == 0);
    }
    for (uint32_t id : SupportedProductIds) {
        CheckSelection(path, listing, id);
    }
    if (!listing.records.empty()) {
        CheckSelection(path, listing, listing.records.front().header.productId);
    }
    CheckShortRead(path, data, size);
    return 0;
}
