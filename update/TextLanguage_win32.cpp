#include "common/WindowsApi.h"

#include <cstdlib>

#include "common/WideText.h"
#include "update/TextCatalogue.h"

// KESTRIX_LANGUAGE, then the user's UI languages in the order of the language settings.
std::vector<std::string> SystemLanguagePreferences() {
    std::vector<std::string> preferences;
    if (const char* chosen = std::getenv("KESTRIX_LANGUAGE"); chosen != nullptr && *chosen) {
        preferences.emplace_back(chosen);
    }
    ULONG count = 0;
    ULONG length = 0;
    if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &length)) {
        return preferences;
    }
    std::wstring names(length, L'\0');
    if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &length)) {
        return preferences;
    }
    // A list of names, each ended by a null character, the list by one more.
    for (size_t at = 0; at < names.size() && names[at] != L'\0';) {
        const size_t end = names.find(L'\0', at);
        preferences.push_back(WideToUtf8(names.substr(at, end - at)));
        at = end + 1;
    }
    return preferences;
}
