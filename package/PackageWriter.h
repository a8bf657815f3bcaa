#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/FirmwarePackage.h"

// Writes firmware packages: records of a header and made-up image bytes, for the sample-package
// tool, the tests and the benchmark (the updater itself only reads packages). Images are made
// from their record's seed when needed, so that a large package needs no buffer of its size.
class CPackageWriter {
public:
    // Adds a record whose image is `imageSize` bytes made from `seed`. Answers its index.
    size_t Add(uint32_t productId, uint32_t imageSize, uint16_t version = 200, uint16_t beta = 0,
               uint32_t startAddress = 0x1000, uint32_t seed = 1);
    // Adds raw bytes after the records (a cut-short header, garbage).
    void AddRaw(const std::vector<uint8_t>& bytes) {
        m_tail.insert(m_tail.end(), bytes.begin(), bytes.end());
    }
    // Lets the header claim another image size than the bytes that follow.
    void SetClaimedSize(size_t record, uint32_t imageSize) {
        m_records[record].header.imageSize = imageSize;
    }

    const FirmwareHeader& Header(size_t record) const { return m_records[record].header; }
    std::vector<uint8_t> Image(size_t record) const;

    std::vector<uint8_t> Bytes() const;
    // False, with the reason in `error` when given, when the file cannot be written.
    bool Write(const std::string& path, std::string* error = nullptr) const;

private:
    struct CRecord {
        FirmwareHeader header;
        uint32_t size = 0;  // the image bytes that follow, whatever the header claims
        uint32_t seed = 0;
    };

    // Image bytes of `record` from `offset` on, as many as `bytes` holds.
    static void FillImage(const CRecord& record, uint64_t offset, std::vector<uint8_t>& bytes);

    std::vector<CRecord> m_records;
    std::vector<uint8_t> m_tail;
};
