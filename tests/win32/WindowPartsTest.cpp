// The window programs' parts that need no window: the chooser's filter, the demo's options and
// the notice's line breaks.
#include <gtest/gtest.h>

#include "ui/win32/DemoOptions.h"
#include "ui/win32/NativeDialogs.h"
#include "ui/win32/NoticeLines.h"

namespace {
TEST(CWin32ChooserFilter, OneEntryWithThePatternShownOnceAndADoubleNullEnd) {
    EXPECT_EQ(BuildOpenFileFilter(L"File type(*.dat)", L"*.dat"),
              std::wstring(L"File type(*.dat)\0*.dat\0\0", 24));
    EXPECT_EQ(BuildOpenFileFilter(L"Firmware", L"*.dat"),
              std::wstring(L"Firmware(*.dat)\0*.dat\0\0", 23));
    EXPECT_EQ(DefaultExtension(L"*.dat"), L"dat");
    EXPECT_EQ(DefaultExtension(L"*.*"), L"");
    EXPECT_EQ(DefaultExtension(L"*"), L"");
}

// Each character one unit wide: the breaks do not depend on a font.
TEST(CWin32NoticeLines, BreakAtSpacesAndAPathAfterItsSeparatorsNeverInsideTheDrive) {
    const struct {
        const wchar_t* text;
        int width;
        const wchar_t* lines;
    } kCases[] = {
        {L"Обновление не завершено: C:\\Users\\kestrix\\Downloads\\firmware.dat", 20,
         L"Обновление не \nзавершено: C:\\Users\\\nkestrix\\Downloads\\\nfirmware.dat"},
        // "C:" would fit at the line's end, "C:\" would not: the drive goes down whole.
        {L"завершено: C:\\Users\\a.dat", 13, L"завершено: \nC:\\Users\\\na.dat"},
        // Nor does a line end with the bare drive, nor a word break between characters where
        // the next line would take it.
        {L"sent, C:\\users\\root\\x.dat", 12, L"sent, \nC:\\users\\\nroot\\x.dat"},
        {L"see C:\\a\\b.dat now", 12, L"see \nC:\\a\\b.dat \nnow"},
        {L"abcdefghij", 4, L"abcd\nefgh\nij"},
        // Japanese fills the line between its characters, never before "」" nor after "「".
        {L"ab \u300CUSB \u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3067\u3059\u300D", 10,
         L"ab \u300CUSB \u65E5\u672C\n\u8A9E\u306E\u6587\u7AE0\u3067\u3059\u300D"},
        {L"\u65E5\u672C\u8A9E\u300D\u3002ab", 3, L"\u65E5\u672C\n\u8A9E\u300D\u3002\nab"},
        {L"one\ntwo three", 20, L"one\ntwo three"},
        {L"", 10, L""},
    };
    const auto widthOf = [](const std::wstring& line) { return static_cast<int>(line.size()); };
    for (const auto& c : kCases) {
        EXPECT_EQ(BreakIntoLines(c.text, c.width, widthOf), c.lines) << c.width;
    }
}

TEST(CWin32DemoOptions, AcceptsItsOptionsAndRefusesBadOnesWithAReason) {
    const struct {
        std::vector<std::string> arguments;
        bool accepted;
        const char* reasonPart;
    } kCases[] = {
        {{}, true, ""},
        {{"--autoplay", "--quit-when-done", "--latency-ms", "3", "--history"}, true, ""},
        {{"--help"}, true, ""},
        {{"--latency-ms"}, false, "needs a number"},
        {{"--latency-ms", "3x"}, false, "'3x'"},
        {{"--latency-ms", "-1"}, false, "'-1'"},
        {{"--latency-ms", "99999"}, false, "'99999'"},
        {{"--quit-when-done"}, false, "needs --autoplay"},
        {{"--bus", "C:\\bus"}, false, "unknown option '--bus'"},
        {{"--gamepad", "version=150", "--gamepad", "model=0x1a41"}, true, ""},
        {{"--gamepad"}, false, "needs a description"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
        std::string error;
        const auto options = ParseDemoOptions(c.arguments, &error);
        EXPECT_EQ(options.has_value(), c.accepted);
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    }
    const auto options = ParseDemoOptions({"--autoplay", "--latency-ms", "3"}, nullptr);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->autoplay);
    EXPECT_EQ(options->latencyMs, 3u);
    EXPECT_FALSE(options->help);
    EXPECT_FALSE(options->history);
    EXPECT_TRUE(ParseDemoOptions({"--history"}, nullptr)->history);
    const auto several =
        ParseDemoOptions({"--gamepad", "version=150", "--gamepad", "name=b"}, nullptr);
    ASSERT_TRUE(several);
    EXPECT_EQ(several->gamepads, (std::vector<std::string>{"version=150", "name=b"}));
}
}  // namespace
