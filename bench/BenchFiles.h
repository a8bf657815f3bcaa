#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A temporary directory, removed with everything in it when the object goes.
class CBenchDir {
public:
    CBenchDir();
    ~CBenchDir();
    CBenchDir(const CBenchDir&) = delete;
    CBenchDir& operator=(const CBenchDir&) = delete;

    bool IsValid() const { return !m_path.empty(); }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

struct CPackageRecord {
    uint32_t productId = 0;
    uint32_t imageSize = 0;
    uint16_t version = 200;
    uint32_t startAddress = 0x1000;
};

// The image bytes the package writer puts in record `index`: made up, but never repeating
// within a block.
std::vector<uint8_t> RecordImage(size_t index, uint32_t imageSize);

// Writes a package of `records` in a row. False with a reason when the file cannot be written.
bool WritePackage(const std::string& path, const std::vector<CPackageRecord>& records,
                  std::string& error);
