/*
 * Reads and judges the records of a firmware package. Headers are decoded from and encoded to
 * their 28 bytes, and JudgeImage decides whether a record's image is usable. NextRecordOffset uses
 * that judgement to step from one record to the next. FindFirmwareRecord walks from offset 0 with
 * those steps, reading each header through CPackageFile; the path overloads open the file and hand
 * it to the open-file versions.
 */
#include "package/FirmwarePackage.h"

#include <algorithm>
#include <cstring>

#include "common/ByteOrder.h"
#include "package/PackageFile.h"

// Fields sit at bytes 0, 2, 4, 8 and 12, and the 12 reserved bytes fill 16 to 27, so Decode and
// Encode each cover all kSize bytes.
void FirmwareHeader::Decode(const uint8_t* bytes) {
    version = ReadU16(bytes + 0);
    beta = ReadU16(bytes + 2);
    startAddress = ReadU32(bytes + 4);
    imageSize = ReadU32(bytes + 8);
    productId = ReadU32(bytes + 12);
    std::memcpy(reserved.data(), bytes + 16, reserved.size());
}

void FirmwareHeader::Encode(uint8_t* bytes) const {
    WriteU16(bytes + 0, version);
    WriteU16(bytes + 2, beta);
    WriteU32(bytes + 4, startAddress);
    WriteU32(bytes + 8, imageSize);
    WriteU32(bytes + 12, productId);
    std::memcpy(bytes + 16, reserved.data(), reserved.size());
}

EImageProblem JudgeImage(int64_t offset, const FirmwareHeader& header, int64_t fileLength) {
    // The sum is taken in 64 bits so that it cannot wrap: start 0xFFFF0000 with size 0x20000 makes
    // 0x100010000, past 4 GiB, while an image ending exactly at 4 GiB passes.
    if (uint64_t{header.startAddress} + header.imageSize > (uint64_t{1} << 32)) {
        return EImageProblem::AddressWraps;
    }
    if (header.imageSize == 0) {
        return EImageProblem::Empty;
    }
    // Checked before TooLarge, so an image that is both too large and past the end reads as
    // PastEndOfFile. With offset 0 and size 100, the file needs at least 128 bytes.
    if (offset < 0 || offset + FirmwareHeader::kSize + int64_t{header.imageSize} > fileLength) {
        return EImageProblem::PastEndOfFile;
    }
    if (header.imageSize > kMaxImageSize) {
        return EImageProblem::TooLarge;
    }
    return EImageProblem::None;
}

bool IsSupportedProduct(uint32_t productId) {
    return std::find(SupportedProductIds.begin(), SupportedProductIds.end(), productId) !=
           SupportedProductIds.end();
}

int64_t NextRecordOffset(int64_t offset, const FirmwareHeader& header, int64_t fileLength) {
    const EImageProblem problem = JudgeImage(offset, header, fileLength);
    if (problem != EImageProblem::None) {
        return -1;
    }
    const int64_t next = offset + FirmwareHeader::kSize + int64_t{header.imageSize};
    // A next record starting exactly at the end is none: offset 0 and size 100 end the walk in a
    // 128-byte file, and go on at 128 in a 228-byte file.
    return next < fileLength ? next : -1;
}

int32_t FindFirmwareRecord(const std::string& path, uint32_t productId) {
    CPackageFile file;
    return file.Open(path) ? FindFirmwareRecord(file, productId) : -1;
}

int32_t FindFirmwareRecord(const CPackageFile& file, uint32_t productId) {
    const int64_t length = file.GetLength();
    // Below 2 GiB every offset fits the int32_t result.
    if (length <= 0 || length >= kMaxPackageLength) {
        return -1;
    }
    int64_t offset = 0;
    for (size_t visited = 0; offset >= 0 && visited < kMaxPackageRecords; ++visited) {
        uint8_t bytes[FirmwareHeader::kSize];
        // A header cut short by the end of the file is no record and never matches.
        if (file.ReadAt(offset, bytes, sizeof bytes) != FirmwareHeader::kSize) {
            return -1;
        }
        FirmwareHeader header;
        header.Decode(bytes);
        // The product id is matched before the image is judged, so a matching record is returned
        // even when JudgeImage would refuse it.
        if (header.productId == productId) {
            return static_cast<int32_t>(offset);
        }
        offset = NextRecordOffset(offset, header, length);
    }
    return -1;
}

bool ReadFirmwareHeader(const std::string& path, int32_t offset, FirmwareHeader& header) {
    CPackageFile file;
    return file.Open(path) && ReadFirmwareHeader(file, offset, header);
}

bool ReadFirmwareHeader(const CPackageFile& file, int32_t offset, FirmwareHeader& header) {
    if (!file.IsOpen() || offset < 0) {
        return false;
    }
    uint8_t bytes[FirmwareHeader::kSize];
    // Encoding the current fields first means that bytes past a short read keep those values when
    // the buffer is decoded again.
    header.Encode(bytes);
    // Only a failed read is refused; a short one is accepted.
    if (file.ReadAt(offset, bytes, sizeof bytes) < 0) {
        return false;
    }
    header.Decode(bytes);
    return true;
}

bool IsImageInsideFile(const std::string& path, int32_t offset, const FirmwareHeader& header) {
    CPackageFile file;
    if (!file.Open(path) || offset < 0 || header.imageSize == 0) {
        return false;
    }
    const int64_t length = file.GetLength();
    // The record ends at offset + 28 + imageSize and may end exactly at the file's end.
    return length >= 0 &&
           int64_t{offset} + FirmwareHeader::kSize + int64_t{header.imageSize} <= length;
}
