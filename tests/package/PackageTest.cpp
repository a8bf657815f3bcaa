/*
 * Checks how firmware packages are read: a run of records, each a little-endian header of
 * FirmwareHeader::kSize bytes followed by imageSize image bytes (28 header bytes, as the offsets
 * below show). FindFirmwareRecord gives the offset of the first record for a product, or -1.
 * ListFirmwareRecords walks the records into a listing with its padding and problem, which
 * IsFirmwarePackage and ModelsServed then judge, while JudgeImage rules on one image alone. The
 * fixture writes each test file under a new numbered name in a temporary folder, and the cases
 * cover cut-short, oversized, wrapping, empty, huge and unreadable files.
 */
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/TempFolder.h"
#include "package/FirmwarePackage.h"
#include "package/PackageListing.h"

namespace {

namespace fs = std::filesystem;

// One record's header, written little-endian.
std::vector<uint8_t> Header(uint32_t productId, uint32_t imageSize, uint16_t version = 100,
                            uint16_t beta = 0, uint32_t start = 0) {
    FirmwareHeader h;
    h.version = version;
    h.beta = beta;
    h.startAddress = start;
    h.imageSize = imageSize;
    h.productId = productId;
    std::vector<uint8_t> bytes(FirmwareHeader::kSize);
    h.Encode(bytes.data());
    return bytes;
}

std::vector<uint8_t> Record(uint32_t productId, uint32_t imageSize) {
    std::vector<uint8_t> r = Header(productId, imageSize);
    // Fills the image with 0xA5 after the header, so a record takes kSize + imageSize bytes; for
    // example Record(0x1A41, 100) takes 28 + 100 = 128.
    r.resize(r.size() + imageSize, 0xA5);
    return r;
}

class PackageFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.IsValid()); }

    std::string Write(const std::vector<std::vector<uint8_t>>& parts) {
        // m_count gives each written file its own name, so the several files one test writes never
        // overwrite each other.
        const std::string path = m_dir + "/p" + std::to_string(m_count++) + ".dat";
        std::ofstream out(path, std::ios::binary);
        for (const auto& part : parts) {
            out.write(reinterpret_cast<const char*>(part.data()),
                      static_cast<std::streamsize>(part.size()));
        }
        return path;
    }

    CTempFolder m_folder{"kestrix-package"};
    // Initialised from m_folder, which must stay declared above it, because members are built in
    // declaration order.
    const std::string m_dir = m_folder.Path();
    int m_count = 0;
};

TEST_F(PackageFiles, Lookups) {
    const std::string two = Write({Record(0x1A41, 100), Record(0x1A5C, 10)});
    const std::string same = Write({Record(0x1B61, 5), Record(0x1B61, 7)});
    const std::string upperHalf = Write({Record(0x11A5C, 4), Record(0x1A5C, 4)});
    // The header claims 1000 image bytes, but only three follow.
    const std::string pastEnd = Write({Header(0x1A5C, 1000), {1, 2, 3}});
    // Fourteen bytes after the first record are fewer than a header, so they hold no second
    // record.
    const std::string cutHeader = Write({Record(0x1A41, 3), std::vector<uint8_t>(14, 0)});
    // An image size this close to 2^32 puts the next record's offset beyond what 32 bits hold.
    std::vector<uint8_t> overflowing = Header(0x1A41, 0xFFFFFFF0);
    const std::string overflow = Write({overflowing, Record(0x1A5C, 4)});
    const std::string empty = Write({});

    struct Case {
        std::string path;
        uint32_t product;
        int32_t offset;
    };
    // In "two" the first record spans 28 + 100 = 128 bytes, so the second starts at 128. In
    // "upperHalf", 0x11A5C differs from 0x1A5C only above bit 15 and is passed over, giving 28 + 4
    // = 32. A record whose image runs past the end is still found. The overflowing size ends the
    // walk instead of wrapping round to the later record.
    const Case cases[] = {
        {two, 0x1A5C, 128},
        {two, 0x1A41, 0},
        {two, 0x1B61, -1},
        {same, 0x1B61, 0},
        {upperHalf, 0x1A5C, 32},
        {pastEnd, 0x1A5C, 0},
        {cutHeader, 0x1A5C, -1},
        {cutHeader, 0, -1},  // the cut-short header's zero bytes never
                             // match
        {overflow, 0x1A5C, -1},
        {empty, 0x1A5C, -1},
        {m_dir + "/missing.dat", 0x1A5C, -1},
        {m_dir, 0x1A5C, -1},
    };
    for (const Case& c : cases) {
        // A missing file and a directory give -1, just like a file with no matching record.
        EXPECT_EQ(FindFirmwareRecord(c.path, c.product), c.offset) << c.path << " " << c.product;
    }
}

// Whether a file is a package at all is one judgement for every front end: a package for
// models this updater does not know is still a package, and says which models it serves.
TEST_F(PackageFiles, WhatIsAPackage) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> parts;
        bool package;
        std::vector<uint32_t> served;
        std::vector<uint32_t> whole;
    };
    // By these cases, a cut-short file is still a package when its first record is of a supported
    // model, while one that starts with another model must be complete. ModelsServed(listing,
    // false) lists each product once, in the order first seen: 0x2222, 0x3333, 0x2222 gives
    // {0x2222, 0x3333}. With true it keeps only the products whose image is whole.
    const Case cases[] = {
        {"supported first",
         {Record(0x1A5C, 8), Record(0x1A41, 4)},
         true,
         {0x1A5C, 0x1A41},
         {0x1A5C, 0x1A41}},
        {"supported first, cut short",
         {Record(0x1A5C, 8), Header(0x1A41, 90), {1}},
         true,
         {0x1A5C, 0x1A41},
         {0x1A5C}},
        {"other models only",
         {Record(0x2222, 8), Record(0x3333, 4), Record(0x2222, 2)},
         true,
         {0x2222, 0x3333},
         {0x2222, 0x3333}},
        {"another model first",
         {Record(0x2222, 8), Record(0x1A5C, 4)},
         true,
         {0x2222, 0x1A5C},
         {0x2222, 0x1A5C}},
        {"another model first, cut short",
         {Record(0x2222, 8), Header(0x1A5C, 90), {1}},
         false,
         {0x2222, 0x1A5C},
         {0x2222}},
        {"bytes that are no header",
         {Header(0x2222, 5000), std::vector<uint8_t>(40, 7)},
         false,
         {0x2222},
         {}},
        {"an empty image of another model", {Header(0x2222, 0)}, false, {0x2222}, {}},
        {"empty", {}, false, {}, {}},
    };
    for (const Case& c : cases) {
        const CPackageListing listing = ListFirmwareRecords(Write(c.parts));
        EXPECT_EQ(IsFirmwarePackage(listing), c.package) << c.what;
        EXPECT_EQ(ModelsServed(listing, false), c.served) << c.what;
        EXPECT_EQ(ModelsServed(listing, true), c.whole) << c.what;
    }
}

TEST_F(PackageFiles, HeaderReadAndImageBounds) {
    const std::string path =
        Write({Header(0x1A5C, 10, 257, 3, 0x800), std::vector<uint8_t>(10, 1), Header(0x1A41, 20)});
    FirmwareHeader h;
    ASSERT_TRUE(ReadFirmwareHeader(path, 0, h));
    EXPECT_EQ(h.version, 257);
    EXPECT_EQ(h.beta, 3);
    // The beta count sits above the 16-bit version: 3 << 16 | 257 gives 0x30101.
    EXPECT_EQ(h.VersionWord(), 0x30101u);
    EXPECT_EQ(h.startAddress, 0x800u);
    EXPECT_TRUE(IsImageInsideFile(path, 0, h));

    // The second header is complete but its image runs past the end of the file.
    ASSERT_TRUE(ReadFirmwareHeader(path, 38, h));
    EXPECT_EQ(h.productId, 0x1A41u);
    EXPECT_FALSE(IsImageInsideFile(path, 38, h));

    FirmwareHeader zero;
    zero.imageSize = 0;
    // An empty image never counts as inside the file, even at an offset where its header fits.
    EXPECT_FALSE(IsImageInsideFile(path, 0, zero));

    // Bytes that the file does not supply keep their earlier values.
    FirmwareHeader kept;
    kept.reserved.fill(0x77);
    // Twenty bytes are fewer than a header, yet the read succeeds. Bytes past those twenty,
    // reserved[11] among them, keep their earlier values.
    ASSERT_TRUE(ReadFirmwareHeader(Write({std::vector<uint8_t>(20, 0)}), 0, kept));
    EXPECT_EQ(kept.reserved[11], 0x77);

    EXPECT_FALSE(ReadFirmwareHeader(m_dir + "/missing.dat", 0, h));
    // A directory fails the same way a missing file does.
    EXPECT_FALSE(ReadFirmwareHeader(m_dir, 0, h));
}

TEST_F(PackageFiles, PackagesOfTwoGibibytesOrMoreAreRefused) {
    const std::string path = m_dir + "/huge.dat";
    {
        std::ofstream out(path, std::ios::binary);
        const auto header = Header(0x1A41, 4);
        out.write(reinterpret_cast<const char*>(header.data()), header.size());
    }
    fs::resize_file(path, uint64_t{1} << 31);  // sparse: takes no disk space
    // Offsets are int32_t, so a file of 2^31 bytes is refused as a whole even though its first
    // record sits at 0. One byte less is read normally.
    EXPECT_EQ(FindFirmwareRecord(path, 0x1A41), -1);
    fs::resize_file(path, (uint64_t{1} << 31) - 1);
    EXPECT_EQ(FindFirmwareRecord(path, 0x1A41), 0);
}

// Files made to keep the walk over headers going: each ends after a bounded number of records,
// and a tail of zeros after the last record is padding, not one empty record every 28 bytes.
TEST_F(PackageFiles, WalkOverRecordsIsBounded) {
    // A mebibyte of zeros, far more than one header.
    const std::vector<uint8_t> zeros(1 << 20, 0);
    // kMaxPackageRecords + 500 one-byte records come before the record for 0x1A5C, so that record
    // lies past the limit.
    std::vector<std::vector<uint8_t>> many(kMaxPackageRecords + 500, Record(0x1A41, 1));
    many.push_back(Record(0x1A5C, 4));
    struct Case {
        const char* name;
        std::string path;
        size_t records;
        int64_t padding;
        const char* problem;  // a part of the listing's problem; "" for none
        int32_t found;        // FindFirmwareRecord for 0x1A5C
    };
    // Zeros at the start count as one empty record, not as padding. After a record, the zeros are
    // padding of 1 << 20 bytes, and three zeros too short for a header are padding of 3. A nonzero
    // byte at the end turns the zeros back into a record. An empty record, an oversized one, or
    // one past kMaxPackageRecords ends the walk, so a 0x1A5C record after it is never found.
    const Case cases[] = {
        {"zeros only", Write({zeros}), 1, 0, "empty image", -1},
        {"a record, then zeros", Write({Record(0x1A5C, 3000), zeros}), 1, 1 << 20, "", 0},
        {"a record, then fewer zeros than a header", Write({Record(0x1A41, 30), {0, 0, 0}}), 1, 3,
         "", -1},
        {"zeros that end in a byte", Write({Record(0x1A41, 3), zeros, {1}}), 2, 0, "empty image",
         -1},
        {"a record after an empty one", Write({Record(0x1A41, 0), Record(0x1A5C, 4)}), 1, 0,
         "empty image", -1},
        {"a record after one too large",
         Write({Header(0x1A41, kMaxImageSize + 1), std::vector<uint8_t>(kMaxImageSize + 1, 1),
                Record(0x1A5C, 4)}),
         1, 0, "larger than any gamepad", -1},
        {"more records than a package has", Write(many), kMaxPackageRecords, 0,
         "more than 1024 records", -1},
    };
    for (const Case& c : cases) {
        const CPackageListing listing = ListFirmwareRecords(c.path);
        EXPECT_EQ(listing.records.size(), c.records) << c.name;
        EXPECT_EQ(listing.paddingLength, c.padding) << c.name;
        // An empty expected problem demands no problem at all. Otherwise only a part of the
        // message has to match.
        if (*c.problem == '\0') {
            EXPECT_EQ(listing.problem, "") << c.name;
        } else {
            EXPECT_NE(listing.problem.find(c.problem), std::string::npos)
                << c.name << ": " << listing.problem;
        }
        EXPECT_EQ(FindFirmwareRecord(c.path, 0x1A5C), c.found) << c.name;
    }
}

TEST_F(PackageFiles, UnreadableFileIsNotFound) {
    const std::string path = Write({Record(0x1A5C, 4)});
    // The folder stays open to everyone, so only the file's own mode, 0, refuses the read.
    ASSERT_EQ(chmod(m_dir.c_str(), 0755), 0);  // only the file itself is closed
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // Root reads any file; a thread whose file-system user is nobody does not.
    int32_t offset = 0;
    bool header = true;
    // setfsuid changes the file-system user of the calling thread only, so the reads below lose
    // root's rights while the rest of the test keeps them. Without root, the mode-0 file is
    // already unreadable and nothing needs changing.
    std::thread reader([&] {
        if (geteuid() == 0) {
            setfsuid(65534);
        }
        FirmwareHeader h;
        offset = FindFirmwareRecord(path, 0x1A5C);
        header = ReadFirmwareHeader(path, 0, h);
    });
    reader.join();
    EXPECT_EQ(offset, -1);
    EXPECT_FALSE(header);
}

TEST(SupportedProducts, Membership) {
    // A supported id must match in all 32 bits: the same id with bit 16 set is refused.
    for (uint32_t id : {0x1A41, 0x1A52, 0x1A53, 0x1A5C, 0x1B61, 0x1B62, 0x1C71, 0x1C72, 0x1D80}) {
        EXPECT_TRUE(IsSupportedProduct(id)) << std::hex << id;
        EXPECT_FALSE(IsSupportedProduct(id | 0x10000)) << std::hex << id;
    }
    // Zero, the all-ones id, and the value just below several supported ids are all refused.
    for (uint32_t id : {0x0u, 0x1A40u, 0x1A51u, 0x1A5Bu, 0x1B60u, 0x1C70u, 0x1D7Fu, 0xFFFFFFFFu}) {
        EXPECT_FALSE(IsSupportedProduct(id)) << std::hex << id;
    }
}

}  // namespace

namespace {

// The edges of the one judgement of an image: the last byte may sit at 0xFFFFFFFF, the image
// may fill the file exactly, and may be exactly the largest size sent.
TEST(JudgeImage, Edges) {
    struct Case {
        const char* name;
        uint32_t start, size;
        int64_t offset, fileLength;
        EImageProblem problem;
    };
    // The file holds exactly one header and a 1000-byte image.
    const int64_t whole = FirmwareHeader::kSize + int64_t{1000};
    // A start of 0xFFFFFC18 with 1000 bytes puts the last byte at 0xFFFFFC18 + 999 = 0xFFFFFFFF,
    // which is allowed; a start one higher wraps past 2^32. At offset 100, the file must be 100
    // bytes longer for the same image to fit.
    const Case cases[] = {
        {"fills the file", 0x1000, 1000, 0, whole, EImageProblem::None},
        {"one byte short", 0x1000, 1000, 0, whole - 1, EImageProblem::PastEndOfFile},
        {"after an earlier record", 0x1000, 1000, 100, whole + 100, EImageProblem::None},
        {"ends at the last address", 0xFFFFFC18, 1000, 0, whole, EImageProblem::None},
        {"one past the last address", 0xFFFFFC19, 1000, 0, whole, EImageProblem::AddressWraps},
        {"start 0xFFFFFF00", 0xFFFFFF00, 1000, 0, whole, EImageProblem::AddressWraps},
        {"empty", 0x1000, 0, 0, whole, EImageProblem::Empty},
        {"the largest sent", 0, kMaxImageSize, 0, int64_t{kMaxImageSize} + 28, EImageProblem::None},
        {"one byte larger", 0, kMaxImageSize + 1, 0, int64_t{kMaxImageSize} + 29,
         EImageProblem::TooLarge},
    };
    for (const Case& c : cases) {
        FirmwareHeader header;
        header.startAddress = c.start;
        header.imageSize = c.size;
        EXPECT_EQ(JudgeImage(c.offset, header, c.fileLength), c.problem) << c.name;
    }
}

}  // namespace
