/*
 * Checks that the three version bytes of an info reply combine as byte 20 << 16 | byte 19 << 8 |
 * byte 18. It also checks how the title prints the result: the low 16 bits as a number with two
 * decimals, and a nonzero top byte as a beta count.
 */
#include <gtest/gtest.h>

#include "ScriptedBackend.h"
#include "protocol/DeviceInfo.h"
#include "update/DeviceTitle.h"

namespace {

const std::string kCaption = "Kestrix Update v2.10";

TEST(DeviceInfoTitle, DecodesAndFormats) {
    struct Case {
        uint8_t v0, v1, v2;
        uint16_t revision;
        uint32_t version;
        std::string title;
    };
    const Case cases[] = {
        {0x7B, 0x00, 0x00, 5, 0x7B, kCaption + " (GamePad V1.23  rev 5)"},
        {0x7B, 0x00, 0x02, 5, 0x2007B, kCaption + " (GamePad V1.23 beta2  rev 5)"},
        {0x00, 0x00, 0x00, 5, 0, kCaption + " (GamePad V0.00  rev 5)"},
        {0xFF, 0xFF, 0xFF, 5, 0xFFFFFF, kCaption + " (GamePad V655.35 beta255  rev 5)"},
        {0x7B, 0x00, 0x00, 0xFFFF, 0x7B, kCaption + " (GamePad V1.23  rev 65535)"},
    };
    for (const Case& c : cases) {
        auto reply = MakeInfoReply(0, 0x1A5C, c.revision);
        reply[18] = c.v0;
        reply[19] = c.v1;
        reply[20] = c.v2;
        const DeviceInfo info = DecodeDeviceInfo(reply.data());
        // For example, the bytes 0x7B, 0, 2 give 0x2007B, shown as "V1.23 beta2", and 0xFFFF shows
        // as V655.35.
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.productId, 0x1A5C);
        EXPECT_EQ(FormatDeviceTitle(kCaption, info), c.title);
    }
}

}  // namespace
