/*
 * Builds firmware packages from records whose image bytes are computed from a seed and a position,
 * never stored. Add appends a record with its header. Image and Bytes build the whole content in
 * memory: each record's header then its image, and finally the raw tail. Write streams the same
 * bytes to a file in 1 MiB pieces. FillImage depends only on the record's seed and the byte's
 * offset, so any piece of an image equals the same range of Image's output.
 */
#include "package/PackageWriter.h"

#include <algorithm>
#include <fstream>

size_t CPackageWriter::Add(uint32_t productId, uint32_t imageSize, uint16_t version, uint16_t beta,
                           uint32_t startAddress, uint32_t seed) {
    CRecord record;
    record.header.productId = productId;
    record.header.imageSize = imageSize;
    record.header.version = version;
    record.header.beta = beta;
    record.header.startAddress = startAddress;
    // The bytes actually written. SetClaimedSize can later change only the header's claim, never
    // this.
    record.size = imageSize;
    record.seed = seed;
    m_records.push_back(record);
    return m_records.size() - 1;
}

void CPackageWriter::FillImage(const CRecord& record, uint64_t offset,
                               std::vector<uint8_t>& bytes) {
    // Made up, but never repeating within a block, and different for every seed.
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A multiplicative mix of the position plus a seed term; each byte is bits 13 to 20 of the
        // result.
        const uint64_t x = (offset + i) * 2654435761u + uint64_t{record.seed} * 40503u;
        bytes[i] = static_cast<uint8_t>(x >> 13);
    }
}

std::vector<uint8_t> CPackageWriter::Image(size_t record) const {
    std::vector<uint8_t> image(m_records[record].size);
    FillImage(m_records[record], 0, image);
    return image;
}

std::vector<uint8_t> CPackageWriter::Bytes() const {
    std::vector<uint8_t> out;
    for (size_t index = 0; index < m_records.size(); ++index) {
        uint8_t header[FirmwareHeader::kSize];
        m_records[index].header.Encode(header);
        out.insert(out.end(), header, header + sizeof header);
        const std::vector<uint8_t> image = Image(index);
        out.insert(out.end(), image.begin(), image.end());
    }
    out.insert(out.end(), m_tail.begin(), m_tail.end());
    return out;
}

bool CPackageWriter::Write(const std::string& path, std::string* error) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Large images go out in pieces, so that a 100 MiB package needs no 100 MiB buffer.
    constexpr uint64_t kChunk = 1 << 20;
    std::vector<uint8_t> chunk;
    for (const CRecord& record : m_records) {
        uint8_t header[FirmwareHeader::kSize];
        record.header.Encode(header);
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        // Stops once the stream has failed; the failure is reported after the flush below.
        for (uint64_t offset = 0; offset < record.size && out; offset += kChunk) {
            chunk.resize(std::min<uint64_t>(kChunk, record.size - offset));
            FillImage(record, offset, chunk);
            out.write(reinterpret_cast<const char*>(chunk.data()),
                      static_cast<std::streamsize>(chunk.size()));
        }
    }
    out.write(reinterpret_cast<const char*>(m_tail.data()),
              static_cast<std::streamsize>(m_tail.size()));
    // flush answers the stream, which tests false if the open or any write failed.
    if (!out.flush()) {
        if (error != nullptr) {
            *error = "cannot write " + path;
        }
        return false;
    }
    return true;
}
