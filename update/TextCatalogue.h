#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The texts in every language shipped: the English source (res/texts.txt) and one table per
// catalogue (res/po/<code>.po), each in the format of res/texts.txt. Made at configure time
// (cmake/TextCatalogues.cmake).
struct CTextCatalogue {
    std::string_view code;   // "de", "zh_CN": the catalogue's file name
    std::string_view table;  // only the texts translated for the English as it is now
};

std::string_view EnglishTextTable();
std::span<const CTextCatalogue> TextCatalogues();

// The catalogue for the first of `preferences` (POSIX locale names or BCP 47 tags: "de_AT.UTF-8",
// "zh-Hant-TW", "pt") that one serves; empty for English, also when an English preference comes
// before any catalogue's or none fits.
std::string ChooseTextLanguage(const std::vector<std::string>& preferences);

// The user's languages, most wanted first: KESTRIX_LANGUAGE when set (for tests and
// screenshots), then the system's (LANGUAGE, LC_ALL, LC_MESSAGES, LANG on Linux; the user's UI
// languages on Windows).
std::vector<std::string> SystemLanguagePreferences();

// The catalogue LoadText uses: chosen from SystemLanguagePreferences at the first call, or the one
// set here ("" is English). Any thread.
std::string TextLanguage();
void SetTextLanguage(std::string_view code);

// The placeholders of a text in order: printf conversions ("%s", "%0.2f", "%d") and names in
// braces ("{model}"). A translation must keep them all, in the same order.
std::vector<std::string> TextPlaceholders(std::string_view text);
