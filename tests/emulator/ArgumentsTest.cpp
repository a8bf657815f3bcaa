/*
 * Checks ParseEmulatorArguments, which fills CEmulatorOptions from a command line and returns Run,
 * or Error with a message. The tests cover options given as separate words and as name=value, the
 * location and serial derived from --name, and a table of bad lines whose message must name the
 * offending option or value.
 */
#include <gtest/gtest.h>

#include <vector>

#include "emulator/EmulatorArguments.h"

namespace {

// Prepends a program name so the list reads as a full argv, with the options from index 1.
EArgumentsResult Parse(std::vector<const char*> arguments, CEmulatorOptions& options,
                       std::string& message) {
    arguments.insert(arguments.begin(), "kestrix-gamepad-emu");
    return ParseEmulatorArguments(static_cast<int>(arguments.size()), arguments.data(), options,
                                  message);
}

// Mixes the "--opt value" and "--opt=value" forms; --unnumbered and --log-no-time take no value.
TEST(EmulatorArguments, ReadsValuesInBothForms) {
    CEmulatorOptions o;
    std::string message;
    ASSERT_EQ(Parse({"--bus",
                     "/tmp/kbus",
                     "--product-id=0x1b61",
                     "--version",
                     "205",
                     "--unnumbered",
                     "--drop-percent",
                     "30",
                     "--leave-at",
                     "finish",
                     "--restart-into=update-old",
                     "--silent-after-blocks",
                     "12",
                     "--log-no-time",
                     "--lose-percent",
                     "15",
                     "--late-percent=20",
                     "--late-ms",
                     "400",
                     "--location",
                     "1-4.2",
                     "--serial="},
                    o, message),
              EArgumentsResult::Run)
        << message;
    EXPECT_EQ(o.busDirectory, "/tmp/kbus");
    EXPECT_EQ(o.modelProductId, 0x1B61);
    EXPECT_EQ(o.version, 205);
    EXPECT_EQ(o.reportStyle, EReportStyle::Unnumbered);
    EXPECT_EQ(o.faults.dropPercent, 30u);
    EXPECT_EQ(o.faults.leaveAt, ELeavePoint::Finish);
    EXPECT_EQ(o.restartInto, ERestartInto::UpdateModeOldVersion);
    EXPECT_EQ(o.faults.silentAfterBlocks, 12);
    EXPECT_FALSE(o.logTimes);
    EXPECT_EQ(o.faults.losePercent, 15u);
    EXPECT_EQ(o.faults.latePercent, 20u);
    EXPECT_EQ(o.faults.lateMs, 400u);
    // Since it is not given on the line, the flash size stays at 256 KiB.
    EXPECT_EQ(o.flashSize, 256u * 1024u);
    EXPECT_EQ(o.Location(), "1-4.2");
    // "--serial=" with an empty value is accepted as no serial, while an empty --location below is
    // refused.
    EXPECT_EQ(o.Serial(), "");  // a gamepad without a serial
}

TEST(EmulatorArguments, LocationAndSerialFollowTheNameUnlessGiven) {
    CEmulatorOptions o;
    std::string message;
    // Given only --name left, the location copies the name and the serial becomes "KX-" followed
    // by it.
    ASSERT_EQ(Parse({"--bus", "/b", "--name", "left"}, o, message), EArgumentsResult::Run);
    EXPECT_EQ(o.Location(), "left");
    EXPECT_EQ(o.Serial(), "KX-left");
    // A gamepad whose mode switch stays on 'D' comes back in update mode after a restart.
    EXPECT_EQ(o.restartInto, ERestartInto::UpdateMode);
}

// Each line must fail. The lines include percentages above 100, a negative or trailing-garbage
// version, --beta 256, an option missing its value, unknown words for --leave-at and
// --restart-into, a name with a slash, a value given to --duplicate, a zero flash size, an unknown
// option, an empty location and a serial with a newline.
TEST(EmulatorArguments, BadLinesEndInAMessageNamingTheProblem) {
    const struct {
        std::vector<const char*> arguments;
        const char* mentions;
    } cases[] = {
        {{}, "--bus"},
        {{"--bus", "/b", "--drop-percent", "101"}, "--drop-percent"},
        {{"--bus", "/b", "--lose-percent", "101"}, "--lose-percent"},
        {{"--bus", "/b", "--late-ms", "soon"}, "soon"},
        {{"--bus", "/b", "--version", "-1"}, "--version"},
        {{"--bus", "/b", "--version", "12abc"}, "12abc"},
        {{"--bus", "/b", "--beta", "256"}, "--beta"},
        {{"--bus", "/b", "--latency-ms"}, "--latency-ms"},
        {{"--bus", "/b", "--leave-at", "never"}, "never"},
        {{"--bus", "/b", "--restart-into", "sleep"}, "sleep"},
        {{"--bus", "/b", "--name", "a/b"}, "a/b"},
        {{"--bus", "/b", "--duplicate=yes"}, "--duplicate"},
        {{"--bus", "/b", "--flash-size", "0"}, "--flash-size"},
        {{"--bus", "/b", "--frobnicate"}, "--frobnicate"},
        {{"--bus", "/b", "--location", ""}, "--location"},
        {{"--bus", "/b", "--serial", "two\nlines"}, "--serial"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mentions);
        CEmulatorOptions o;
        std::string message;
        EXPECT_EQ(Parse(c.arguments, o, message), EArgumentsResult::Error);
        EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
    }
}

}  // namespace
