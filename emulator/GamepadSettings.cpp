/*
 * Turns a "KEY=VALUE,..." gamepad string into the emulator's command-line words and runs them
 * through ParseEmulatorArguments, so each value is checked and applied to the options as the
 * emulator's own options would be. kKeys pairs each key with its option. OptionFor looks keys up
 * while the string is split, and BlameKeys rewrites a parser error so that it names the keys the
 * user typed instead of the options.
 */
#include "emulator/GamepadSettings.h"

#include <cstring>
#include <vector>

#include "emulator/EmulatorArguments.h"

const char* const kGamepadSettingsHelp =
    "name=NAME,model=ID,version=N,beta=N,revision=N,location=TEXT,serial=TEXT,"
    "restart=update|update-old|normal (each optional)";

namespace {

// Each key with the option it becomes; both lookups walk this table in order.
const std::pair<const char*, const char*> kKeys[] = {
    {"name", "--name"},     {"model", "--product-id"},     {"version", "--version"},
    {"beta", "--beta"},     {"revision", "--revision"},    {"location", "--location"},
    {"serial", "--serial"}, {"restart", "--restart-into"},
};

// A linear search that gives null for an unknown key, which ApplyGamepadSettings reports as an
// error.
const char* OptionFor(const std::string& key) {
    for (const auto& [name, option] : kKeys) {
        if (key == name) {
            return option;
        }
    }
    return nullptr;
}

// The parser's sentence names the emulator's options: the user wrote the keys.
void BlameKeys(std::string& error) {
    for (const auto& [key, option] : kKeys) {
        // Searching resumes at the end of the inserted key, which is what now sits at `at`. For
        // example, "--product-id" becomes "model", so the next search starts five characters on,
        // and each occurrence is replaced once.
        for (size_t at = error.find(option); at != std::string::npos;
             at = error.find(option, at + std::strlen(key))) {
            error.replace(at, std::strlen(option), key);
        }
    }
}

}  // namespace

bool ApplyGamepadSettings(const std::string& settings, CEmulatorOptions& options,
                          std::string& error) {
    // The emulator's own parser judges the values, so that both take the same words.
    std::vector<std::string> words = {"--bus", "unused"};
    // An empty string adds no words. The `<=` lets a trailing comma yield one more, empty item,
    // which fails as not KEY=VALUE: "name=a," gives "--name=a" and then an error for ''.
    for (size_t start = 0; start <= settings.size() && !settings.empty();) {
        const size_t end = std::min(settings.find(',', start), settings.size());
        const std::string item = settings.substr(start, end - start);
        // The split is at the first '=', so a value may contain '=' but never ','.
        const size_t equals = item.find('=');
        const char* option =
            equals == std::string::npos ? nullptr : OptionFor(item.substr(0, equals));
        if (option == nullptr) {
            error = "'" + item + "' is not KEY=VALUE with a key of " + kGamepadSettingsHelp;
            return false;
        }
        // For example, "model=5" becomes "--product-id=5". A repeated key adds a second word, and
        // both reach the parser.
        words.push_back(std::string(option) + "=" + item.substr(equals + 1));
        start = end + 1;
    }
    std::vector<const char*> argv = {"gamepad"};
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    // The fixed "--bus unused" words fill the parser's bus option. The caller's busDirectory is
    // put back after a successful parse, so a settings string never changes it.
    const std::string busDirectory = options.busDirectory;
    if (ParseEmulatorArguments(static_cast<int>(argv.size()), argv.data(), options, error) !=
        EArgumentsResult::Run) {
        BlameKeys(error);
        return false;
    }
    options.busDirectory = busDirectory;
    return true;
}
