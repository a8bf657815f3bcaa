// Which record names a gamepad's last update, whether it completed, and whether its package is
// still there as it was sent.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/Sha256.h"
#include "common/TempFolder.h"
#include "history/HistoryRuns.h"
#include "history/WayBack.h"
#include "package/PackageFile.h"

namespace {

std::string Begin(const std::string& run, const std::string& location, const std::string& serial,
                  const std::string& package = "/nowhere.dat", const std::string& sha256 = "",
                  int64_t size = 0, int64_t stamp = -1) {
    return "{\"run\":\"" + run + "\",\"event\":\"begin\",\"location\":\"" + location +
           "\",\"serial\":\"" + serial + "\",\"package\":\"" + package +
           "\",\"package_sha256\":\"" + sha256 + "\",\"package_size\":" + std::to_string(size) +
           ",\"package_stamp\":\"" + std::to_string(stamp) + "\"}\n";
}

std::string End(const std::string& run, const std::string& outcome) {
    return "{\"run\":\"" + run + "\",\"event\":\"end\",\"outcome\":\"" + outcome + "\"}\n";
}

TEST(WayBack, TheGamepadsNewestRunBySerialElseLocationElsePath) {
    const std::vector<CHistoryRun> runs = GroupHistoryRuns(
        Begin("old-at-port", "1-2", "S1") + End("old-at-port", "succeeded") +
        Begin("cut", "1-2", "S1") +  // no end: pulled plug
        Begin("other-port", "1-3", "S2") + End("other-port", "transfer_failed") +
        Begin("serial-only", "", "S3") + End("serial-only", "finish_failed") +
        Begin("moved", "1-4", "S4") + End("moved", "succeeded") +
        Begin("moved-before", "1-5", "S5") + End("moved-before", "stopped") +
        // Neither a port nor a serial: only the path names the gamepad.
        "{\"run\":\"nameless\",\"event\":\"begin\",\"location\":\"\",\"serial\":\"\","
        "\"path\":\"/bus/pad.sock\",\"package\":\"/nowhere.dat\"}\n" +
        // Written before records had a serial and a path.
        "{\"run\":\"older\",\"event\":\"begin\",\"location\":\"1-7\","
        "\"package\":\"/nowhere.dat\"}\n");

    struct Case {
        const char* location;
        const char* serial;
        const char* path;
        const char* incompleteRun;  // nullptr: the last update completed, or none is known
    };
    const Case cases[] = {
        {"1-2", "", "", "cut"},
        {"1-2", "S1", "", "cut"},
        {"1-2", "S4", "", nullptr},  // another gamepad at the port: its own update succeeded
        {"1-2", "S9", "", nullptr},  // another gamepad at the port, never updated
        {"1-3", "", "", "other-port"},
        {"", "S3", "", "serial-only"},
        {"9-9", "S3", "", "serial-only"},  // its serial, wherever it is plugged in now
        {"1-4", "S5", "", "moved-before"},
        {"1-5", "", "", "moved-before"},
        {"9-9", "S9", "", nullptr},
        {"", "", "/bus/pad.sock", "nameless"},
        {"", "", "/bus/other.sock", nullptr},
        {"1-6", "", "/bus/pad.sock", nullptr},  // a port known on one side only
        {"1-7", "S7", "", "older"},
        {"", "", "", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<CIncompleteUpdate> found =
            FindIncompleteUpdate(runs, CGamepadIdentity{c.serial, c.location, c.path},
                                 EPackageCheck::Digest);
        const testing::Message which = testing::Message()
                                       << c.location << " " << c.serial << " " << c.path;
        if (c.incompleteRun == nullptr) {
            EXPECT_FALSE(found) << which;
        } else {
            ASSERT_TRUE(found) << which;
            EXPECT_EQ(found->run.runId, c.incompleteRun);
            EXPECT_EQ(found->package, "/nowhere.dat");
            EXPECT_EQ(found->packageState, ERecordedPackage::Missing);
        }
    }
}

TEST(WayBack, ThePackageAsItWasSent) {
    CTempFolder dir;
    const std::string package = dir.File("firmware.dat");
    const std::string content = "package bytes";
    std::ofstream(package, std::ios::binary) << content;
    CSha256 hash;
    hash.Update(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    const std::string sha256 = CSha256::Hex(hash.Final());
    const int64_t size = static_cast<int64_t>(content.size());

    CPackageFile opened;
    ASSERT_TRUE(opened.Open(package));
    const int64_t stamp = opened.ChangeStamp();
    opened.Close();

    // On an arrival only the size and the last-write time are compared, so that a large file
    // at the recorded path is never read there; the digest decides before a package is sent.
    struct Case {
        const char* what;
        std::string path;
        std::string sha256;
        int64_t size;
        int64_t stamp;
        ERecordedPackage byDigest;
        ERecordedPackage byStamp;
    };
    using E = ERecordedPackage;
    const Case cases[] = {
        {"the same file", package, sha256, size, stamp, E::Same, E::Same},
        {"other content, same time", package, std::string(64, '0'), size, stamp, E::Changed,
         E::Same},
        {"same content, written since", package, sha256, size, stamp - 1, E::Same, E::Changed},
        {"another size", package, sha256, size + 1, stamp, E::Changed, E::Changed},
        {"no digest recorded", package, "", size, stamp, E::Changed, E::Changed},
        {"no time recorded", package, sha256, size, -1, E::Same, E::Changed},
        {"no file", dir.File("gone.dat"), sha256, size, stamp, E::Missing, E::Missing},
        {"a folder", dir.Path(), sha256, size, stamp, E::Missing, E::Missing},
    };
    for (const Case& c : cases) {
        std::string line = Begin("r", "1-2", "", c.path, c.sha256, c.size, c.stamp);
        if (c.stamp < 0) {
            line.replace(line.find(",\"package_stamp\":\"-1\""), 21, "");
        }
        const std::vector<CHistoryRun> runs = GroupHistoryRuns(line);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(CheckRecordedPackage(runs[0], EPackageCheck::Digest), c.byDigest) << c.what;
        EXPECT_EQ(CheckRecordedPackage(runs[0], EPackageCheck::Stamp), c.byStamp) << c.what;
    }
    EXPECT_EQ(FolderOf(package), dir.Path());
    EXPECT_EQ(FolderOf("C:\\Firmware\\pad.dat"), "C:\\Firmware");
    EXPECT_EQ(FolderOf("pad.dat"), "");
}

}  // namespace
