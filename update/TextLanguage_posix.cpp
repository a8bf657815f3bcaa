#include <cstdlib>
#include <string_view>

#include "update/TextCatalogue.h"

namespace {
std::string_view Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view{} : std::string_view{value};
}
}  // namespace

// gettext's order: LANGUAGE (a list separated by colons) unless the locale is "C" or "POSIX",
// then the locale of messages: LC_ALL, else LC_MESSAGES, else LANG.
std::vector<std::string> SystemLanguagePreferences() {
    std::vector<std::string> preferences;
    if (const std::string_view chosen = Variable("KESTRIX_LANGUAGE"); !chosen.empty()) {
        preferences.emplace_back(chosen);
    }
    std::string_view locale = Variable("LC_ALL");
    for (const char* name : {"LC_MESSAGES", "LANG"}) {
        locale = locale.empty() ? Variable(name) : locale;
    }
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.substr(0, 2) == "C.") {
        preferences.emplace_back("C");
        return preferences;
    }
    std::string_view list = Variable("LANGUAGE");
    while (!list.empty()) {
        const size_t colon = list.find(':');
        if (colon != 0) {
            preferences.emplace_back(list.substr(0, colon));
        }
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    }
    preferences.emplace_back(locale);
    return preferences;
}
