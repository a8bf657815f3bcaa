/*
 * Provides scratch files for the benches: a temporary directory that deletes itself, and a package
 * writer whose image bytes are computed rather than stored. RecordImage and WritePackage share
 * FillImage, so a test can rebuild any record's image and compare it with what was written.
 */
#include "bench/BenchFiles.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "package/FirmwarePackage.h"

CBenchDir::CBenchDir() {
    char pattern[] = "/tmp/kestrix-bench-XXXXXX";
    // mkdtemp replaces the Xs in place; on failure m_path stays empty, IsValid answers false and
    // the destructor removes nothing.
    if (mkdtemp(pattern) != nullptr) {
        m_path = pattern;
    }
}

CBenchDir::~CBenchDir() {
    std::error_code ignored;
    if (!m_path.empty()) {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(m_path, ignored);
    }
}

namespace {

// Fills `bytes` with the image of record `index` from image offset `offset` on.
void FillImage(size_t index, uint64_t offset, std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Each byte depends only on its absolute offset and the record index, so filling in pieces
        // gives the same bytes as RecordImage filling the whole image at once.
        const uint64_t x = (offset + i) * 2654435761u + index * 40503u;
        bytes[i] = static_cast<uint8_t>(x >> 13);
    }
}

}  // namespace

std::vector<uint8_t> RecordImage(size_t index, uint32_t imageSize) {
    std::vector<uint8_t> image(imageSize);
    FillImage(index, 0, image);
    return image;
}

bool WritePackage(const std::string& path, const std::vector<CPackageRecord>& records,
                  std::string& error) {
    // The e in the mode is the glibc flag that opens the file close-on-exec.
    std::FILE* file = std::fopen(path.c_str(), "we");
    if (file == nullptr) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    bool written = true;
    std::vector<uint8_t> chunk;
    for (size_t index = 0; index < records.size() && written; ++index) {
        const CPackageRecord& record = records[index];
        FirmwareHeader header;
        header.productId = record.productId;
        header.imageSize = record.imageSize;
        header.version = record.version;
        header.startAddress = record.startAddress;
        uint8_t bytes[FirmwareHeader::kSize];
        header.Encode(bytes);
        written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
        // Large images go out in pieces, so that a 100 MiB package needs no 100 MiB buffer.
        constexpr uint64_t kChunk = 1 << 20;
        // A 2.5 MiB image goes out as 1 MiB, 1 MiB and 0.5 MiB; an image of size 0 writes its
        // header alone.
        for (uint64_t offset = 0; offset < record.imageSize && written; offset += kChunk) {
            chunk.resize(std::min<uint64_t>(kChunk, record.imageSize - offset));
            FillImage(index, offset, chunk);
            written = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
        }
    }
    // fclose runs whether or not a write failed, and its own failure counts too, since buffered
    // bytes are flushed there.
    if (std::fclose(file) != 0 || !written) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
