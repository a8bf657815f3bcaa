/*
 * Checks JudgeReturn, which compares what a gamepad identifies as after its restart with the
 * header of the image sent. Only a matching version together with a matching beta byte is
 * Verified.
 */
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
        // The reported version keeps the low 16 bits: 257 | 0x020000 gives 257, with beta 2 taken
        // separately.
        EXPECT_EQ(check.versionReported, c.version & 0xFFFF);
        EXPECT_EQ(check.betaReported, c.beta);
    }
}

}  // namespace
