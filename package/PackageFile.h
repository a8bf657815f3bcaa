#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A package opened for reading. Read errors are results, never exceptions.
class CPackageFile {
public:
    CPackageFile() = default;
    ~CPackageFile();
    CPackageFile(const CPackageFile&) = delete;
    CPackageFile& operator=(const CPackageFile&) = delete;

    bool Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    // The length in bytes, or -1 when it cannot be learnt.
    int64_t GetLength() const;
    // Reads up to `count` bytes at absolute `offset`; the count read (short at the end of the
    // file), or -1 on a read error.
    int64_t ReadAt(int64_t offset, uint8_t* buffer, size_t count) const;
    void Close();

private:
    int m_fd = -1;
};
