/*
 * Checks the built-in English table looked up by number, and the table's line format with its
 * escapes and skipped lines. Also checks how FormatConfirmationText writes versions as hundredths,
 * with a beta suffix only when the beta is not zero.
 */
#include <gtest/gtest.h>

#include "update/ConfirmationText.h"
#include "update/TextTable.h"

namespace {

TEST(Texts, BuiltInTableByIndex) {
    EXPECT_EQ(LoadText(6), "Kestrix Update v2.10");
    EXPECT_EQ(LoadText(3), "File type");
    EXPECT_EQ(LoadText(14),
              "1. Move the mode switch to 'D'.\r\n\r\n2. Connect to PC via USB cable.\r\n\r\n"
              "3. Click \"USB Update\" button and select firmware file.");
    // Numbers with no entry, including negative ones, give an empty string.
    EXPECT_EQ(LoadText(1), "");
    EXPECT_EQ(LoadText(-238), "");
}

TEST(Texts, TableFormat) {
    // Comment lines, a non-numeric number and a line without a tab give nothing. Backslash escapes
    // decode to a tab and a single backslash.
    const std::string table = "# comment\n300\tone\\ttab\n301\tback\\\\slash\nxyz\tbad\n302\n";
    EXPECT_EQ(FindText(table, 300), "one\ttab");
    EXPECT_EQ(FindText(table, 301), "back\\slash");
    EXPECT_EQ(FindText(table, 302), "");
    EXPECT_EQ(FindText(table, 303), "");
}

TEST(ConfirmationText, Formats) {
    struct Case {
        uint32_t newVersion, newBeta, currentVersion, currentBeta;
        std::string text;
    };
    // A zero beta is left out. 0x5A5A is 23130: 231.30 as a version and beta23130 in full, with no
    // range limit.
    const Case cases[] = {
        {123, 0, 110, 2, "New firmware 1.23 and current is 1.10 beta2\n"},
        {123, 4, 110, 2, "New firmware 1.23 beta4 and current is 1.10 beta2\n"},
        {123, 4, 110, 0, "New firmware 1.23 beta4 and current is 1.10\n"},
        {257, 0, 300, 0, "New firmware 2.57 and current is 3.00\n"},
        {257, 0, 0x5A5A, 0x5A5A, "New firmware 2.57 and current is 231.30 beta23130\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatConfirmationText("New firmware", "and current is", c.newVersion, c.newBeta,
                                         c.currentVersion, c.currentBeta),
                  c.text);
    }
}

}  // namespace
