/*
 * Checks ParseCommandLine and IsQtOption. The program's own options are kept in the order given,
 * Qt's options are passed over with their values, and anything else yields an error that names it.
 * Each case builds argv through Parse, which puts a program name in front and passes a fixed table
 * of four options, of which only --bus takes a value. Names then flattens the result into
 * name=value strings for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/qt/CommandLine.h"

namespace {
CCommandLine Parse(std::vector<const char*> arguments) {
    // Index 0 is taken as the program name and skipped. Without this insert, the first test
    // argument would be lost in its place.
    arguments.insert(arguments.begin(), "program");
    return ParseCommandLine(static_cast<int>(arguments.size()), arguments.data(),
                            {{"--help"}, {"-h"}, {"--bus", true}, {"--autoplay"}});
}

std::vector<std::string> Names(const CCommandLine& parsed) {
    std::vector<std::string> names;
    for (const CGivenOption& option : parsed.options) {
        // An option without a value prints bare. So "--bus /tmp/bus" and "--bus=/x" both come out
        // as "--bus=..." and the comparisons cannot tell the two forms apart.
        names.push_back(option.name + (option.value.empty() ? "" : "=" + option.value));
    }
    return names;
}

TEST(CQtCommandLine, TakesTheProgramsOwnOptionsInOrder) {
    const CCommandLine parsed = Parse({"--autoplay", "--bus", "/tmp/bus", "--bus=/x", "-h"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(Names(parsed),
              (std::vector<std::string>{"--autoplay", "--bus=/tmp/bus", "--bus=/x", "-h"}));
    // With nothing beyond the program name, there are no options and no error.
    EXPECT_TRUE(Parse({}).options.empty());
    EXPECT_EQ(Parse({}).error, "");
}

// Qt takes its own options out of argv once the QApplication exists; until then they are
// passed over with their values, in every form Qt accepts.
TEST(CQtCommandLine, PassesOverQtsOptions) {
    const CCommandLine parsed =
        Parse({"-platform", "offscreen", "--help", "--platform", "xcb", "-style=fusion", "-style",
               "Windows", "-reverse", "--stylesheet", "a.qss", "-qwindowgeometry", "300x200+0+0",
               "-display", ":3", "-nograb", "-qmljsdebugger=port:1234", "-name", "pad"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(Names(parsed), (std::vector<std::string>{"--help"}));
}

TEST(CQtCommandLine, NamesWhatItDoesNotUnderstand) {
    EXPECT_EQ(Parse({"--bogus"}).error, "unknown option '--bogus'");
    // --help takes no value in the table, so the =yes form is rejected as a whole rather than
    // split.
    EXPECT_EQ(Parse({"--help=yes"}).error, "unknown option '--help=yes'");
    EXPECT_EQ(Parse({"firmware.dat"}).error, "unexpected argument 'firmware.dat'");
    // --bus is the last argument, so its value is missing; the next line shows the same rule for
    // Qt's own -platform.
    EXPECT_EQ(Parse({"--bus"}).error, "option '--bus' needs a value");
    EXPECT_EQ(Parse({"--autoplay", "-platform"}).error, "option '-platform' needs a value");
    // Qt options are matched by their whole name: -platformx is not -platform followed by a value.
    EXPECT_EQ(Parse({"-platformx"}).error, "unknown option '-platformx'");
}

TEST(CQtCommandLine, KnowsQtsOptionsAndTheirValues) {
    // takesValue is an out-parameter; it starts true so that the later false results show it was
    // written.
    bool takesValue = true;
    EXPECT_TRUE(IsQtOption("-platform", takesValue));
    EXPECT_TRUE(takesValue);
    // With the value joined by '=', nothing further is consumed, so takesValue comes back false.
    EXPECT_TRUE(IsQtOption("--style=fusion", takesValue));
    EXPECT_FALSE(takesValue);
    EXPECT_TRUE(IsQtOption("-reverse", takesValue));
    EXPECT_FALSE(takesValue);
    // A lone dash and a bare word are not options at all, and --version is not one of Qt's.
    EXPECT_FALSE(IsQtOption("-", takesValue));
    EXPECT_FALSE(IsQtOption("platform", takesValue));
    EXPECT_FALSE(IsQtOption("--version", takesValue));
}
}  // namespace
