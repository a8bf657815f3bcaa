/*
 * Looks up texts in tables of "number<TAB>text" lines and falls back from a translation to the
 * English text. LoadText reads the language at each call and finds that language's table.
 * TranslatedText then compares the placeholders of both entries before it uses the translation.
 */
#include "update/TextTable.h"

#include <charconv>

#include "update/TextCatalogue.h"

namespace {

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash ending the text is kept. Any escaped character other than n, r or t stands
        // for itself, so a doubled backslash gives one.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            default:
                out += text[i];
                break;
        }
    }
    return out;
}

}  // namespace

std::string FindText(std::string_view table, int resourceNumber) {
    while (!table.empty()) {
        const size_t end = table.find('\n');
        const std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view{} : table.substr(end + 1);

        const size_t tab = line.find('\t');
        int number = 0;
        // Comments, lines without a tab, and lines whose part before the tab is not wholly a
        // number are skipped; for "12x<TAB>Text" from_chars stops at 'x', short of the tab.
        if (line.empty() || line[0] == '#' || tab == std::string_view::npos ||
            std::from_chars(line.data(), line.data() + tab, number).ptr != line.data() + tab) {
            continue;
        }
        // The first entry with the number wins; a later duplicate is never reached.
        if (number == resourceNumber) {
            return Unescape(line.substr(tab + 1));
        }
    }
    return {};
}

std::string_view BuiltInTextTable() {
    return EnglishTextTable();
}

std::string_view TextTableFor(std::string_view language) {
    for (const CTextCatalogue& catalogue : TextCatalogues()) {
        if (catalogue.code == language) {
            return catalogue.table;
        }
    }
    return EnglishTextTable();
}

// A translation that lacks a text, or does not keep its placeholders, gives way to the English
// text: a format must never meet arguments it was not written for.
std::string LoadText(int index) {
    const std::string language = TextLanguage();
    return TranslatedText(EnglishTextTable(), TextTableFor(language), index + kTextResourceBase);
}

std::string TranslatedText(std::string_view english, std::string_view translations,
                           int resourceNumber) {
    std::string source = FindText(english, resourceNumber);
    // An empty English entry counts as missing, so the empty result stands whatever the
    // translation holds.
    if (source.empty()) {
        return source;
    }
    std::string translated = FindText(translations, resourceNumber);
    if (translated.empty() || TextPlaceholders(translated) != TextPlaceholders(source)) {
        return source;
    }
    return translated;
}
