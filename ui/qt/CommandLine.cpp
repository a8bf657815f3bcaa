/*
 * Sorts the words of a command line into the program's own options and Qt's options; Qt's options
 * are skipped so that the QApplication can take them later. ParseCommandLine tests each argument
 * against the caller's options first, then against Qt's tables through IsQtOption. It stops at the
 * first argument that fits neither and records the error text.
 */
#include "ui/qt/CommandLine.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {
// The options that Qt 6 takes out of argv (QCoreApplication, QGuiApplication, QApplication and
// the xcb platform), written with one dash; Qt accepts two as well.
constexpr std::array<std::string_view, 16> kQtOptionsWithValue{
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "geometry",
    "qwindowicon",
    "icon",
    "qwindowtitle",
    "title",
    "session",
    "style",
    "stylesheet",
    "display",
    "name",
    "visual",
};
// Qt's options that take no value.
constexpr std::array<std::string_view, 7> kQtFlags{
    "reverse", "widgetcount", "nograb", "dograb", "testability", "qdevel", "qmljsdebugger",
};
// Also in the "-name=value" form.
constexpr std::array<std::string_view, 1> kQtOptionsWithAttachedValue{"qmljsdebugger"};

// A linear search, which is enough for these few names.
template <size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

bool IsQtOption(const std::string& argument, bool& takesValue) {
    takesValue = false;
    std::string_view name = argument;
    // A lone "-" or an argument without a leading dash is never an option.
    if (name.size() < 2 || name[0] != '-') {
        return false;
    }
    // "--style" and "-style" both become "style". A bare "--" loses only one dash and leaves "-",
    // which matches nothing.
    name.remove_prefix(name.size() > 2 && name[1] == '-' ? 2 : 1);
    const size_t equals = name.find('=');
    // A "name=value" form is one whole argument, so takesValue stays false. Flags are refused in
    // this form, e.g. "-reverse=1".
    if (equals != std::string_view::npos) {
        const std::string_view key = name.substr(0, equals);
        return Contains(kQtOptionsWithValue, key) || Contains(kQtOptionsWithAttachedValue, key);
    }
    if (Contains(kQtOptionsWithValue, name)) {
        takesValue = true;
        return true;
    }
    return Contains(kQtFlags, name);
}

CCommandLine ParseCommandLine(int argc, const char* const* argv,
                              const std::vector<COwnOption>& ownOptions) {
    CCommandLine parsed;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const auto own = std::find_if(ownOptions.begin(), ownOptions.end(),
                                      [&name](const COwnOption& o) { return o.name == name; });
        // An own option that takes no value but is written with "=", such as "--autoplay=x", does
        // not match here and goes on to the Qt check, where it ends as an unknown option.
        if (own != ownOptions.end() && (own->takesValue || equals == std::string::npos)) {
            CGivenOption given{own->name, {}};
            if (own->takesValue) {
                if (equals != std::string::npos) {
                    given.value = argument.substr(equals + 1);
                } else if (i + 1 < argc) {
                    // The next argument is taken as the value even when it starts with a dash,
                    // e.g. "--bus --help" makes "--help" the bus folder.
                    given.value = argv[++i];
                } else {
                    parsed.error = "option '" + name + "' needs a value";
                    return parsed;
                }
            }
            parsed.options.push_back(std::move(given));
            continue;
        }
        bool takesValue = false;
        if (IsQtOption(argument, takesValue)) {
            // The Qt option's separate value is skipped together with it; a missing value at the
            // end is an error.
            if (takesValue && ++i >= argc) {
                parsed.error = "option '" + argument + "' needs a value";
                return parsed;
            }
            continue;
        }
        // For example, "file.dat" gives "unexpected argument", "-x" gives "unknown option", and an
        // empty argument counts as unexpected.
        parsed.error = argument.empty() || argument[0] != '-'
                           ? "unexpected argument '" + argument + "'"
                           : "unknown option '" + argument + "'";
        return parsed;
    }
    return parsed;
}
