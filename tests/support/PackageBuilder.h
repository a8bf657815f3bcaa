#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/FirmwarePackage.h"

// Makes firmware packages for tests: records of a header and made-up image bytes.
class CPackageBuilder {
public:
    // Adds a record; the image is `imageSize` bytes derived from `seed`. Answers its index.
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
    const std::vector<uint8_t>& Image(size_t record) const { return m_records[record].image; }

    std::vector<uint8_t> Bytes() const;
    void Write(const std::string& path) const;

private:
    struct Record {
        FirmwareHeader header;
        std::vector<uint8_t> image;
    };
    std::vector<Record> m_records;
    std::vector<uint8_t> m_tail;
};

// A temporary directory removed with everything in it when the object goes.
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
