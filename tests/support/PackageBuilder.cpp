/*
 * Keeps records in the order they were added, and Bytes lays out each record's encoded header and
 * then its image, with the raw tail appended after all records. CTempDir makes a unique folder
 * under /tmp and deletes it, with its contents, when the object is destroyed.
 */
#include "PackageBuilder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

size_t CPackageBuilder::Add(uint32_t productId, uint32_t imageSize, uint16_t version, uint16_t beta,
                            uint32_t startAddress, uint32_t seed) {
    Record r;
    r.header.productId = productId;
    r.header.imageSize = imageSize;
    r.header.version = version;
    r.header.beta = beta;
    r.header.startAddress = startAddress;
    // Image bytes come from a seeded recurrence in uint32_t arithmetic, which wraps modulo 2^32.
    // Equal seeds and sizes give equal bytes, and each byte is bits 16 to 23 of the state.
    uint32_t x = seed * 2654435761u + 12345u;
    r.image.resize(imageSize);
    for (uint8_t& b : r.image) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    m_records.push_back(std::move(r));
    // The index is what SetClaimedSize, Header and Image take.
    return m_records.size() - 1;
}

std::vector<uint8_t> CPackageBuilder::Bytes() const {
    std::vector<uint8_t> out;
    for (const Record& r : m_records) {
        uint8_t header[FirmwareHeader::kSize];
        r.header.Encode(header);
        out.insert(out.end(), header, header + sizeof header);
        out.insert(out.end(), r.image.begin(), r.image.end());
    }
    // The tail always follows every record, whenever AddRaw was called.
    out.insert(out.end(), m_tail.begin(), m_tail.end());
    return out;
}

void CPackageBuilder::Write(const std::string& path) const {
    const std::vector<uint8_t> bytes = Bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream is checked only after the write, so a failed open also throws here.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

CTempDir::CTempDir() {
    char pattern[] = "/tmp/kestrix-test-XXXXXX";
    // mkdtemp fills in the XXXXXX of `pattern` in place.
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

CTempDir::~CTempDir() {
    // Uses the error_code overload, so removal failures are ignored and the destructor does not
    // throw.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
