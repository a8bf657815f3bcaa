/*
 * Checks the translated catalogues against the English table, and how translated texts are chosen
 * and used. Every shipped language must hold every English text number, with the same placeholders
 * in the same order. A translation whose placeholders differ falls back to English. The language
 * comes from an ordered preference list, and its formats reach the device title and the
 * confirmation. SetTextLanguage changes a setting that later LoadText calls read, so the last test
 * resets it to empty.
 */
#include <gtest/gtest.h>

#include <charconv>

#include "update/ConfirmationText.h"
#include "update/DeviceTitle.h"
#include "update/TextCatalogue.h"
#include "update/TextTable.h"

// Test names and messages show the catalogue by its code.
void PrintTo(const CTextCatalogue& catalogue, std::ostream* out) {
    *out << catalogue.code;
}

namespace {

// The resource numbers of the English source, in its order.
std::vector<int> SourceNumbers() {
    // Each table line starts with its number. Lines whose start does not parse as a number, such
    // as comments, are skipped.
    std::vector<int> numbers;
    std::string_view table = EnglishTextTable();
    while (!table.empty()) {
        const size_t end = table.find('\n');
        int number = 0;
        // from_chars is given the rest of the table but stops at the first non-digit, so
        // "300\tone" yields 300.
        if (std::from_chars(table.data(), table.data() + table.size(), number).ec == std::errc()) {
            numbers.push_back(number);
        }
        // A last line without a newline ends the loop through npos.
        table = end == std::string_view::npos ? std::string_view{} : table.substr(end + 1);
    }
    return numbers;
}

class CatalogueCheck : public testing::TestWithParam<CTextCatalogue> {};

// A text missing here is missing from res/po/<code>.po, untranslated, marked fuzzy, or
// translated from English that has changed since.
TEST_P(CatalogueCheck, CoversEveryTextWithItsPlaceholdersInOrder) {
    const CTextCatalogue& catalogue = GetParam();
    const std::vector<int> numbers = SourceNumbers();
    // Guards against a table the parser failed to read; otherwise the loop below would pass with
    // nothing checked.
    ASSERT_GT(numbers.size(), 40u);
    for (const int number : numbers) {
        const std::string english = FindText(EnglishTextTable(), number);
        const std::string translated = FindText(catalogue.table, number);
        EXPECT_FALSE(translated.empty()) << catalogue.code << ".po lacks text " << number;
        // Placeholders are compared only for texts that exist, so a missing text reports one
        // failure, not two.
        if (!translated.empty()) {
            EXPECT_EQ(TextPlaceholders(translated), TextPlaceholders(english))
                << catalogue.code << ".po, text " << number << ": " << translated;
        }
    }
}

// Each catalogue becomes its own test, named by its code.
INSTANTIATE_TEST_SUITE_P(Languages, CatalogueCheck,
                         testing::ValuesIn(TextCatalogues().begin(), TextCatalogues().end()),
                         [](const testing::TestParamInfo<CTextCatalogue>& info) {
                             return std::string(info.param.code);
                         });

TEST(TextCatalogues, TheLanguagesShipped) {
    std::vector<std::string> codes;
    for (const CTextCatalogue& catalogue : TextCatalogues()) {
        codes.emplace_back(catalogue.code);
    }
    // Vector equality checks the order of the catalogues as well as the set.
    EXPECT_EQ(codes, (std::vector<std::string>{"zh_CN", "zh_TW", "ja", "ko", "de", "fr", "es",
                                               "pt_BR", "ru"}));
}

TEST(TextPlaceholders, FindsConversionsAndNames) {
    // A conversion is kept whole with its flags and precision, named placeholders keep their
    // braces, and %% counts as a placeholder too.
    EXPECT_EQ(TextPlaceholders("%s (GamePad V%0.2f beta%d  rev %d)"),
              (std::vector<std::string>{"%s", "%0.2f", "%d", "%d"}));
    EXPECT_EQ(TextPlaceholders("model {model}, status {status}: 100%% %.02f"),
              (std::vector<std::string>{"{model}", "{status}", "%%", "%.02f"}));
    EXPECT_TRUE(TextPlaceholders("no placeholder").empty());
}

// A translation that drops, adds or reorders a placeholder is never used: its format would meet
// arguments it was not written for.
TEST(TranslatedText, FallsBackToEnglishUnlessThePlaceholdersMatch) {
    // Same layout as the real table: number, tab, text, one entry per line.
    const std::string english = "300\tModel {model}\n301\t%s V%0.2f rev %d\n302\tPlain\n";
    struct Case {
        const char* translations;
        int number;
        const char* expected;
    };
    const Case cases[] = {
        {"300\tModell {model}\n", 300, "Modell {model}"},
        {"300\tModell\n", 300, "Model {model}"},                   // dropped
        {"300\tModell {modell}\n", 300, "Model {model}"},          // renamed
        {"301\t%s V%0.2f Rev. %d\n", 301, "%s V%0.2f Rev. %d"},    //
        {"301\t%s V%d Rev. %0.2f\n", 301, "%s V%0.2f rev %d"},     // reordered
        {"301\t%s V%0.2f Rev. %d %s\n", 301, "%s V%0.2f rev %d"},  // added
        {"", 302, "Plain"},                                        // untranslated
        {"303\tNur übersetzt\n", 303, ""},                         // no English text
    };
    // A translation of a number with no English text is not used at all: 303 yields empty.
    for (const Case& c : cases) {
        EXPECT_EQ(TranslatedText(english, c.translations, c.number), c.expected) << c.translations;
    }
}

// The first preference that has a catalogue wins, after dropping the region and encoding. Hant or
// HK maps to zh_TW, bare zh to zh_CN, and any pt to pt_BR. English, C, an unknown language or an
// empty list yield empty, meaning English.
TEST(TextLanguage, ChosenFromThePreferences) {
    struct Case {
        std::vector<std::string> preferences;
        const char* expected;
    };
    const Case cases[] = {
        {{"de_DE.UTF-8"}, "de"},
        {{"de-AT"}, "de"},
        {{"zh_CN.UTF-8"}, "zh_CN"},
        {{"zh_TW.Big5"}, "zh_TW"},
        {{"zh_HK"}, "zh_TW"},
        {{"zh-Hant-TW"}, "zh_TW"},
        {{"zh-Hans-CN"}, "zh_CN"},
        {{"zh"}, "zh_CN"},
        {{"pt"}, "pt_BR"},
        {{"pt_PT"}, "pt_BR"},
        {{"ja_JP.eucJP"}, "ja"},
        {{"ko-KR"}, "ko"},
        {{"sr@latin", "fr_CA"}, "fr"},  // a language without a catalogue is passed over
        {{"en_GB", "de"}, ""},          // English comes first
        {{"C"}, ""},
        {{"sv_SE"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseTextLanguage(c.preferences), c.expected)
            << (c.preferences.empty() ? "" : c.preferences.front());
    }
}

// The formats in the user's language reach the title and the confirmation.
TEST(TextLanguage, FormatsFollowTheLanguage) {
    SetTextLanguage("de");
    DeviceInfo info;
    // The low 16 bits, 0x7B, give 123, shown as V1.23; bits 16 to 23 give beta2. The German
    // caption format writes "Rev." in the title.
    info.version = 0x2007B;
    info.beta = 2;
    info.revision = 5;
    EXPECT_EQ(LoadText(kTextUsbUpdate), "USB-Update");
    EXPECT_EQ(FormatDeviceTitle(LoadText(kTextCaption), info),
              "Kestrix Update v2.10 (GamePad V1.23 beta2  Rev. 5)");
    EXPECT_EQ(FormatConfirmationText(LoadText(kTextNewFirmware), LoadText(kTextAndCurrentIs), 123,
                                     0, 110, 0),
              "Neue Firmware 1.23, installiert ist 1.10\n");
    SetTextLanguage("zh_CN");
    EXPECT_EQ(FormatConfirmationText(LoadText(kTextNewFirmware), LoadText(kTextAndCurrentIs), 123,
                                     4, 110, 0),
              "新固件 1.23 beta4，当前为 1.10\n");
    SetTextLanguage("xx");  // no such catalogue: English
    EXPECT_EQ(LoadText(kTextUsbUpdate), "USB Update");
    // Resets the language so that later tests in the same process see English.
    SetTextLanguage("");
}

}  // namespace
