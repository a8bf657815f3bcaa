// Which listings, links and records are the same gamepad, and what --device names.
#include <gtest/gtest.h>

#include "device/GamepadIdentity.h"

namespace {

// How one name compares between two identities.
enum EName { kSame, kOther, kOneSide, kNeither };

// The two sides' values of a name in `state`.
std::pair<std::string, std::string> Names(EName state, const char* one, const char* other) {
    switch (state) {
        case kSame:
            return {one, one};
        case kOther:
            return {one, other};
        case kOneSide:
            return {one, ""};
        case kNeither:
            break;
    }
    return {"", ""};
}

TEST(GamepadIdentity, TheSameGamepadBySerialElseLocationElsePath) {
    const struct {
        EName serial;
        EName location;
        bool samePath;   // the answer when the paths are the same
        bool otherPath;  // and when they differ
    } cases[] = {
        // Equal serials: the same gamepad, wherever it is plugged in now.
        {kSame, kSame, true, true},
        {kSame, kOther, true, true},
        {kSame, kOneSide, true, true},
        {kSame, kNeither, true, true},
        // Another serial rules out the port and the path (a node reused by another gamepad).
        {kOther, kSame, false, false},
        {kOther, kOther, false, false},
        {kOther, kOneSide, false, false},
        {kOther, kNeither, false, false},
        // A serial on one side only: the place decides; a place known on one side only is not
        // the same place; without places, the path.
        {kOneSide, kSame, true, true},
        {kOneSide, kOther, false, false},
        {kOneSide, kOneSide, false, false},
        {kOneSide, kNeither, true, false},
        // No serial at all: the same place, or without places the same path.
        {kNeither, kSame, true, true},
        {kNeither, kOther, false, false},
        {kNeither, kOneSide, false, false},
        {kNeither, kNeither, true, false},
    };
    for (const auto& c : cases) {
        for (const bool samePath : {true, false}) {
            const auto [serialA, serialB] = Names(c.serial, "KX-A", "KX-B");
            const auto [locationA, locationB] = Names(c.location, "1-2", "1-3");
            const CGamepadIdentity a{serialA, locationA, "/dev/hidraw3"};
            const CGamepadIdentity b{serialB, locationB,
                                     samePath ? "/dev/hidraw3" : "/dev/hidraw4"};
            const bool expected = samePath ? c.samePath : c.otherPath;
            SCOPED_TRACE(testing::Message() << "serial " << c.serial << ", location " << c.location
                                            << ", same path " << samePath);
            EXPECT_EQ(IsSameGamepad(a, b), expected);
            EXPECT_EQ(IsSameGamepad(b, a), expected);
        }
    }
    // Nothing known of either: no gamepad at all, not every gamepad.
    EXPECT_FALSE(IsSameGamepad(CGamepadIdentity{}, CGamepadIdentity{}));
}

TEST(GamepadIdentity, ANameGivenForDeviceIsItsPathLocationOrSerialExactly) {
    const CGamepadIdentity gamepad{"KX-A", "1-2", "/bus/pad.sock"};
    for (const char* name : {"KX-A", "1-2", "/bus/pad.sock"}) {
        EXPECT_TRUE(gamepad.IsNamedBy(name)) << name;
    }
    for (const char* name : {"", "KX", "1-2.1", "pad.sock"}) {
        EXPECT_FALSE(gamepad.IsNamedBy(name)) << name;
    }
    EXPECT_FALSE(CGamepadIdentity{}.IsNamedBy(""));
}

}  // namespace
