/*
 * Picks the text catalogue from the user's language preferences and keeps the choice process-wide
 * behind a mutex. Each preference is normalised, then mapped to a catalogue, to English or to
 * nothing, and the first English or catalogue match ends the search. TextLanguage makes the choice
 * at its first call unless SetTextLanguage has set one. TextPlaceholders gives the list a
 * translation must match.
 */
#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

#include "update/TextCatalogue.h"

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// "zh_TW.UTF-8@x" and "zh-Hant-TW" become "zh_tw" and "zh_hant_tw".
std::string Normalised(std::string_view name) {
    std::string out = Lower(name.substr(0, name.find_first_of(".@")));
    std::replace(out.begin(), out.end(), '-', '_');
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The catalogue serving one normalised name; "en" for English, empty for none.
std::string CatalogueFor(const std::string& name) {
    // The language is the part before the first '_', so "pt_br" gives "pt". "c" and "posix" count
    // as English, so a C locale stops the search.
    const std::string language = name.substr(0, name.find('_'));
    if (language == "en" || name == "c" || name == "posix") {
        return "en";
    }
    if (language == "zh") {
        // Traditional characters: Taiwan, Hong Kong, Macau, or the script named.
        const bool traditional = name.find("hant") != std::string::npos ||
                                 StartsWith(name, "zh_tw") || StartsWith(name, "zh_hk") ||
                                 StartsWith(name, "zh_mo");
        return traditional ? "zh_TW" : "zh_CN";
    }
    for (const CTextCatalogue& catalogue : TextCatalogues()) {
        const std::string code = Lower(catalogue.code);
        // A catalogue fits by its whole code or by language alone ("de_at" is served by "de"); the
        // first fitting catalogue in TextCatalogues' order wins.
        if (code == name || code.substr(0, code.find('_')) == language) {
            return std::string(catalogue.code);
        }
    }
    return {};
}

// Function-local, so that texts loaded during static initialisation find it constructed.
struct CLanguageChoice {
    std::mutex mutex;
    std::string language;
    bool chosen = false;
};
CLanguageChoice& LanguageChoice() {
    static CLanguageChoice choice;
    return choice;
}

}  // namespace

std::string ChooseTextLanguage(const std::vector<std::string>& preferences) {
    for (const std::string& preference : preferences) {
        const std::string found = CatalogueFor(Normalised(preference));
        if (found == "en") {
            return {};
        }
        if (!found.empty()) {
            return found;
        }
    }
    return {};
}

std::string TextLanguage() {
    CLanguageChoice& choice = LanguageChoice();
    const std::lock_guard<std::mutex> lock(choice.mutex);
    if (!choice.chosen) {
        choice.language = ChooseTextLanguage(SystemLanguagePreferences());
        choice.chosen = true;
    }
    return choice.language;
}

void SetTextLanguage(std::string_view code) {
    CLanguageChoice& choice = LanguageChoice();
    const std::lock_guard<std::mutex> lock(choice.mutex);
    choice.language = code;
    choice.chosen = true;
}

std::vector<std::string> TextPlaceholders(std::string_view text) {
    std::vector<std::string> found;
    for (size_t i = 0; i < text.size(); ++i) {
        size_t end = std::string_view::npos;
        if (text[i] == '%') {
            // A conversion runs through flags, width, precision and length characters up to the
            // conversion letter, so "%0.2f" and "%%" are each one placeholder; an unclosed brace
            // or a trailing '%' yields nothing.
            end = text.find_first_not_of("-+ #0123456789.lhz", i + 1);
        } else if (text[i] == '{') {
            end = text.find('}', i);
        }
        if (end != std::string_view::npos) {
            found.emplace_back(text.substr(i, end - i + 1));
            // Jumping to the end keeps a placeholder's characters from being scanned again.
            i = end;
        }
    }
    return found;
}
