/*
 * Tests, on Windows, the package file reader and the firmware record lookups built on it, using
 * files written into the test's own temporary folder. Record builds one firmware record, an
 * encoded header followed by its image bytes. The fixture's Write stores bytes under a wide file
 * name and answers the UTF-8 path that the reader takes. The tests cover reads at offsets and at
 * the end, the reasons an open fails, finding one record among two, the program folder, and how a
 * file held for a run is shared with readers and writers.
 */
#include "package/PackageFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/WideText.h"
#include "common/WindowsApi.h"
#include "package/FirmwarePackage.h"
#include "update/ProgramFolder.h"

namespace {
namespace fs = std::filesystem;

// The whole record is filled with 0xA5, then Encode writes the header over the first kSize bytes,
// which leaves an image of imageSize bytes of 0xA5.
std::vector<uint8_t> Record(uint32_t productId, uint32_t imageSize) {
    FirmwareHeader header;
    header.version = 123;
    header.imageSize = imageSize;
    header.productId = productId;
    std::vector<uint8_t> bytes(FirmwareHeader::kSize + imageSize, 0xA5);
    header.Encode(bytes.data());
    return bytes;
}

// A folder of its own under the user's temporary folder, removed with everything in it.
class PackageFilesOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps test programs that run at the same time out of each other's
        // folders.
        m_dir = fs::temp_directory_path() /
                (L"kestrix-test-" + std::to_wstring(::GetCurrentProcessId()));
        fs::create_directories(m_dir);
    }
    // gtest runs this after a failed assertion too, so the files are removed either way.
    void TearDown() override { fs::remove_all(m_dir); }

    // Writes `bytes` to the file `name` (UTF-16) and answers its path in UTF-8.
    std::string Write(const std::wstring& name, const std::vector<uint8_t>& bytes) {
        const fs::path path = m_dir / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Converting from the wide path keeps the non-ASCII characters of the name.
        return WideToUtf8(path.wstring());
    }

    fs::path m_dir;
};
}  // namespace

TEST_F(PackageFilesOnWindows, ReadsAtOffsetsShortAtTheEndFromAUnicodePath) {
    std::vector<uint8_t> bytes(5000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // i * 7 wraps at 256, so a byte's value depends on its offset and a read from the wrong
        // place shows up.
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    const std::string path = Write(L"Firmware \u00e4\u00df\u4e2d.dat", bytes);

    CPackageFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetLength(), 5000);
    std::vector<uint8_t> got(100, 0);
    ASSERT_EQ(file.ReadAt(4000, got.data(), got.size()), 100);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 4000));
    // Only 50 of the 100 bytes lie past offset 4950, so the read comes up short; at 5000, the end
    // of the file, it returns 0.
    EXPECT_EQ(file.ReadAt(4950, got.data(), got.size()), 50);
    EXPECT_EQ(got[0], bytes[4950]);
    EXPECT_EQ(file.ReadAt(5000, got.data(), got.size()), 0);
}

TEST_F(PackageFilesOnWindows, WhatCannotBeOpenedSaysWhy) {
    struct CCase {
        std::string path;
        EPackageOpenError error;
    };
    const std::string folder = WideToUtf8(m_dir.wstring());
    // A missing folder on the way counts as not found, just as a missing file does. A folder and
    // the NUL device both exist but are not regular files.
    const CCase cases[] = {
        {folder + "\\missing.dat", EPackageOpenError::NotFound},
        {folder + "\\no folder\\missing.dat", EPackageOpenError::NotFound},
        {folder, EPackageOpenError::NotRegularFile},
        {"NUL", EPackageOpenError::NotRegularFile},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.path);
        CPackageFile file;
        EXPECT_FALSE(file.Open(c.path));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.LastError(), c.error);
    }
}

TEST_F(PackageFilesOnWindows, RecordsAreFoundThroughTheWindowsFileCalls) {
    std::vector<uint8_t> bytes = Record(0x1A41, 300);
    // The second record starts after the first record's header and its 300-byte image, so its
    // offset is kSize + 300.
    const std::vector<uint8_t> second = Record(0x1A5C, 64);
    bytes.insert(bytes.end(), second.begin(), second.end());
    const std::string path = Write(L"two records.dat", bytes);

    const int32_t offset = FindFirmwareRecord(path, 0x1A5C);
    EXPECT_EQ(offset, static_cast<int32_t>(FirmwareHeader::kSize + 300));
    FirmwareHeader header;
    ASSERT_TRUE(ReadFirmwareHeader(path, offset, header));
    EXPECT_EQ(header.imageSize, 64u);
    EXPECT_TRUE(IsImageInsideFile(path, offset, header));
    // A product ID that is in neither record gives -1.
    EXPECT_EQ(FindFirmwareRecord(path, 0x1D80), -1);
}

TEST(ProgramFolderOnWindows, IsTheFolderOfTheRunningProgram) {
    const std::string folder = GetProgramFolder();
    wchar_t module[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    // The expected folder comes straight from the module's own path, without going through
    // GetProgramFolder.
    const fs::path expected = fs::path(module).parent_path();
    EXPECT_EQ(Utf8ToWide(folder), expected.wstring());
    // The build folder may be written to, so the chooser opens there.
    EXPECT_EQ(GetChooserStartFolder(), folder);
}

// While a run reads the package it is closed to writers; others may still read it. Opened as
// for a lookup, it stays open to writers, and a write shows in its change stamp.
TEST_F(PackageFilesOnWindows, ClosedToWritersWhileItIsReadForARun) {
    const std::string path = Write(L"held.dat", Record(0x1A5C, 100));
    const std::wstring wide = Utf8ToWide(path);
    // Asks only for writing and shares both reading and writing, so it fails only when an open
    // handle refuses to share writing.
    const auto openForWriting = [&] {
        return ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    {
        CPackageFile held;
        // The second argument opens the file as for a run. The test expects writers to get a
        // sharing violation while a plain open for reading still succeeds.
        ASSERT_TRUE(held.Open(path, true));
        EXPECT_EQ(openForWriting(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        CPackageFile reader;
        EXPECT_TRUE(reader.Open(path));
    }
    // held and reader were closed at the end of the block, so this open meets no other handles.
    CPackageFile lookup;
    ASSERT_TRUE(lookup.Open(path));
    const int64_t before = lookup.ChangeStamp();
    ASSERT_NE(before, -1);
    ::Sleep(20);
    const HANDLE writer = openForWriting();
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(writer, "x", 1, &written, nullptr));
    ::CloseHandle(writer);
    // lookup stayed open through the write, so the stamp is read again from the same open file.
    EXPECT_NE(lookup.ChangeStamp(), before);
}
