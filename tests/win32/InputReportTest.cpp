#include "device/win32/InputReport.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

// The device link reads reports exactly as hidapi delivers them on Linux, whatever Windows
// puts before them.
TEST(InputReport, IsDeliveredAsHidapiDeliversIt) {
    struct CCase {
        const char* name;
        std::vector<uint8_t> fromWindows;
        size_t capacity;
        std::vector<uint8_t> delivered;
    };
    const std::vector<CCase> cases = {
        {"unnumbered: the leading zero goes", {0x00, 0x5A, 0x01, 0x02}, 64, {0x5A, 0x01, 0x02}},
        {"unnumbered, first byte zero too", {0x00, 0x00, 0x07}, 64, {0x00, 0x07}},
        {"numbered: the ID stays", {0x03, 0x5A, 0x01}, 64, {0x03, 0x5A, 0x01}},
        {"longer than the caller's buffer", {0x00, 1, 2, 3, 4, 5}, 3, {1, 2, 3}},
        {"nothing received", {}, 64, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<uint8_t, 64> buffer;
        buffer.fill(0xEE);
        const size_t copied =
            CopyInputReport(c.fromWindows.data(), c.fromWindows.size(), buffer.data(), c.capacity);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + copied), c.delivered);
        EXPECT_EQ(buffer[copied], 0xEE);
    }
}

// A full 65-byte transfer from the gamepad, which does not number its reports, gives the link
// the 64 bytes of the report, its first byte first.
TEST(InputReport, AFullUnnumberedReportFillsTheLinksBuffer) {
    std::array<uint8_t, 65> fromWindows{};
    for (size_t i = 1; i < fromWindows.size(); ++i) {
        fromWindows[i] = static_cast<uint8_t>(i);
    }
    std::array<uint8_t, 64> buffer{};
    ASSERT_EQ(CopyInputReport(fromWindows.data(), fromWindows.size(), buffer.data(), buffer.size()),
              64u);
    EXPECT_EQ(buffer.front(), 1);
    EXPECT_EQ(buffer.back(), 64);
}
