#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// A firmware package (".dat") is a plain run of records: a 28-byte header, then the image.
// The record after one at offset o begins at o + 28 + imageSize.
struct FirmwareHeader {
    static constexpr uint32_t kSize = 28;

    uint16_t version = 0;  // hundredths: 123 is 1.23
    uint16_t beta = 0;     // 0 for a release
    uint32_t startAddress = 0;
    uint32_t imageSize = 0;
    uint32_t productId = 0;
    std::array<uint8_t, 12> reserved{};

    // Bytes 0 to 3 as one little-endian word: version low, beta high.
    uint32_t VersionWord() const { return version | (static_cast<uint32_t>(beta) << 16); }

    void Decode(const uint8_t* bytes);
    void Encode(uint8_t* bytes) const;
};

constexpr std::array<uint32_t, 9> SupportedProductIds = {
    0x1A41, 0x1A52, 0x1A53, 0x1A5C, 0x1B61, 0x1B62, 0x1C71, 0x1C72, 0x1D80,
};

// Packages of this size or more are outside the format and refused.
constexpr int64_t kMaxPackageLength = int64_t{1} << 31;

// The largest image that is sent. Gamepad boot loaders of these models hold far less (the flash
// of such controllers is measured in hundreds of KiB); anything larger is a damaged header, and
// refusing it before reading keeps the run's one image buffer small.
constexpr uint32_t kMaxImageSize = uint32_t{16} << 20;

// The most records a walk over a package visits. A package holds one image per model, a few
// versions at most; past this many headers the file is something else (a run of headers made to
// keep the walk going), and the walk stops.
constexpr size_t kMaxPackageRecords = 1024;

// Why the image of a record cannot be sent as it stands; None when it can.
enum class EImageProblem {
    None,
    AddressWraps,   // start address + size pass 4 GiB: the image can be placed nowhere
    Empty,          // a size of 0
    PastEndOfFile,  // the package ends before the image does (a cut-short download)
    TooLarge,       // more than kMaxImageSize
};

// The one judgement of a record's image, for every front end: the record at `offset` of a file
// of `fileLength` bytes.
EImageProblem JudgeImage(int64_t offset, const FirmwareHeader& header, int64_t fileLength);

bool IsSupportedProduct(uint32_t productId);

// Where a walk over the records goes after the record at `offset` of a file of `fileLength`
// bytes: the next record's offset, or -1 when the walk ends at this record: at the end of the
// file, or at a record that no package has (an empty image, as a header of zeros reads, or an
// image that cannot be: too large, past the address range, past the end of the file). Without
// that end, a file of zeros would be one record every 28 bytes.
int64_t NextRecordOffset(int64_t offset, const FirmwareHeader& header, int64_t fileLength);

// Offset of the first record for `productId`, or -1 when the file cannot be read, is empty,
// is 2 GiB or more, or holds no such record. The walk ends as NextRecordOffset says, after
// kMaxPackageRecords records at most.
int32_t FindFirmwareRecord(const std::string& path, uint32_t productId);
class CPackageFile;
// The same lookup in a package that is open already.
int32_t FindFirmwareRecord(const CPackageFile& file, uint32_t productId);

// Reads the 28-byte header at `offset`. False only when the file cannot be opened or read;
// bytes that the file does not supply keep their earlier values in `header`.
bool ReadFirmwareHeader(const std::string& path, int32_t offset, FirmwareHeader& header);
// The same read from a package that is open already.
bool ReadFirmwareHeader(const CPackageFile& file, int32_t offset, FirmwareHeader& header);

// True when the record at `offset` holds a non-empty image that lies wholly inside the file.
bool IsImageInsideFile(const std::string& path, int32_t offset, const FirmwareHeader& header);
