/*
 * Tests that ParseBusSocketName accepts only names made of four lowercase hex digits, a dash, four
 * lowercase hex digits, a dash, any name and then .sock, and that FormatBusSocketName writes names
 * that parse back to the same IDs.
 */
#include <gtest/gtest.h>

#include "device/virtualbus/BusSocketName.h"

namespace {

struct NameCase {
    const char* name;
    bool matches;
    uint16_t vendorId;
    uint16_t productId;
};

const NameCase kNames[] = {
    {"6e3b-1a5c-pad.sock", true, 0x6E3B, 0x1A5C},
    {"0000-ffff-two words.sock", true, 0x0000, 0xFFFF},
    {"6e3b-1a5c-.sock", true, 0x6E3B, 0x1A5C},
    {"6E3B-1a5c-pad.sock", false, 0, 0},
    {"6e3b-1a5c-pad.sock.tmp", false, 0, 0},
    {"6e3b-1a5c-pad.soc", false, 0, 0},
    {".6e3b-1a5c-pad.sock", false, 0, 0},
    {"6e3b_1a5c-pad.sock", false, 0, 0},
    {"6e3b-1a5cx-pad.sock", false, 0, 0},
    {"6e3b-1a5g-pad.sock", false, 0, 0},
    {"6e3b-1a5c.sock", false, 0, 0},
    {"", false, 0, 0},
};

TEST(BusSocketName, ParsesOnlyInterfaceNames) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.name);
        // These sentinel values show that a name that fails to parse leaves both outputs
        // untouched.
        uint16_t vendorId = 0x1111;
        uint16_t productId = 0x2222;
        EXPECT_EQ(ParseBusSocketName(c.name, vendorId, productId), c.matches);
        EXPECT_EQ(vendorId, c.matches ? c.vendorId : 0x1111);
        EXPECT_EQ(productId, c.matches ? c.productId : 0x2222);
    }
}

TEST(BusSocketName, FormatsLowercaseIdsThatParseBack) {
    // 0x0A0C comes out as 0a0c: the IDs are written in lowercase and padded to four digits.
    const std::string name = FormatBusSocketName(0x6E3B, 0x0A0C, "pad");
    EXPECT_EQ(name, "6e3b-0a0c-pad.sock");
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    ASSERT_TRUE(ParseBusSocketName(name, vendorId, productId));
    EXPECT_EQ(vendorId, 0x6E3B);
    EXPECT_EQ(productId, 0x0A0C);
}

}  // namespace
