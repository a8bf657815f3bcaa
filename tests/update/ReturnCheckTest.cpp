#include <gtest/gtest.h>

#include "update/ReturnCheck.h"

namespace {

TEST(ReturnCheck, TheVersionAndTheBetaMustBothBeTheImages) {
    FirmwareHeader image;
    image.version = 257;
    image.beta = 0x0102;  // identification reports the low byte only
    const struct {
        uint32_t version;  // as identification reports it: beta in bits 16 to 23
        uint8_t beta;
        EReturn result;
    } cases[] = {
        {257 | 0x020000, 2, EReturn::Verified},
        {123 | 0x020000, 2, EReturn::OtherVersion},
        {257, 0, EReturn::OtherVersion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        DeviceInfo info;
        info.version = c.version;
        info.beta = c.beta;
        const CReturnCheck check = JudgeReturn(info, image);
        EXPECT_EQ(check.result, c.result);
        EXPECT_EQ(check.versionReported, c.version & 0xFFFF);
        EXPECT_EQ(check.betaReported, c.beta);
    }
}

TEST(ReturnCheck, TheSameGamepadByLocationThenSerialThenPath) {
    const auto listed = [](const char* path, const char* location, const char* serial) {
        CHidInterfaceInfo info;
        info.path = path;
        info.location = location;
        info.serial = serial;
        return info;
    };
    const struct {
        const char* name;
        CHidInterfaceInfo before;
        CHidInterfaceInfo candidate;
        bool same;
    } cases[] = {
        // A restart may give the gamepad a new node; its port stays.
        {"same port, new node", listed("/dev/hidraw3", "1-2", "A"),
         listed("/dev/hidraw4", "1-2", "A"), true},
        {"another port, same serial", listed("p", "1-2", "A"), listed("p", "1-3", "A"), false},
        {"no port known, same serial", listed("p", "", "A"), listed("q", "", "A"), true},
        {"no port known, another serial", listed("p", "", "A"), listed("p", "", "B"), false},
        {"neither known, same path", listed("p", "", ""), listed("p", "", ""), true},
        {"neither known, another path", listed("p", "", ""), listed("q", "", ""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsSameGamepad(c.before, c.candidate), c.same);
    }
}

}  // namespace
