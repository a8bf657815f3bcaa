#include "Options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

constexpr double kMaxWaitSeconds = 24 * 3600;

ECliCommand CommandNamed(std::string_view name) {
    if (name == "info")
        return ECliCommand::Info;
    if (name == "inspect")
        return ECliCommand::Inspect;
    if (name == "flash")
        return ECliCommand::Flash;
    return ECliCommand::None;
}

bool ParseSeconds(std::string_view text, double& seconds) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, seconds);
    return ec == std::errc{} && ptr == end && std::isfinite(seconds) && seconds >= 0 &&
           seconds <= kMaxWaitSeconds;
}

bool Accepts(ECliCommand command, std::string_view option) {
    if (option == "--json" || option == "--help" || option == "-h" || option == "--version") {
        return true;
    }
    if (option == "--bus" || option == "--wait") {
        return command == ECliCommand::Info || command == ECliCommand::Flash;
    }
    return option == "--yes" && command == ECliCommand::Flash;
}

}  // namespace

namespace {

// Takes the option at argv[i] (and its value, advancing i); false with `error` set on a mistake.
bool TakeOption(int argc, char** argv, int& i, CCliOptions& options, std::string& error) {
    const std::string_view arg = argv[i];
    const bool programWide = arg == "--help" || arg == "-h" || arg == "--version";
    if (options.command == ECliCommand::None && !programWide) {
        error = "'" + std::string(arg) + "' needs a command first: info, inspect or flash.";
        return false;
    }
    if (!Accepts(options.command, arg)) {
        error = "unknown option '" + std::string(arg) + "' for this command.";
        return false;
    }
    if (arg == "--bus" || arg == "--wait") {
        if (i + 1 >= argc) {
            error = std::string(arg) + " needs a value.";
            return false;
        }
        const std::string_view value = argv[++i];
        if (arg == "--bus") {
            options.busDirectory = value;
        } else if (!ParseSeconds(value, options.waitSeconds)) {
            error = "--wait takes a number of seconds from 0 to 86400, not '" + std::string(value) +
                    "'.";
            return false;
        }
        return true;
    }
    options.json = options.json || arg == "--json";
    options.yes = options.yes || arg == "--yes";
    options.version = options.version || arg == "--version";
    options.help = options.help || arg == "--help" || arg == "-h";
    return true;
}

bool TakeFile(std::string_view arg, CCliOptions& options, std::string& error) {
    if (options.command != ECliCommand::Inspect && options.command != ECliCommand::Flash) {
        error = "unexpected argument '" + std::string(arg) + "'.";
        return false;
    }
    if (!options.file.empty()) {
        error = "only one package file may be given.";
        return false;
    }
    options.file = arg;
    return true;
}

}  // namespace

std::optional<CCliOptions> ParseCommandLine(int argc, char** argv, std::string& error) {
    CCliOptions options;
    int i = 1;
    if (i < argc && argv[i][0] != '-') {
        options.command = CommandNamed(argv[i]);
        if (options.command == ECliCommand::None) {
            error = "unknown command '" + std::string(argv[i]) +
                    "'; the commands are info, inspect and flash.";
            return std::nullopt;
        }
        ++i;
    }
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool taken = arg.size() > 1 && arg[0] == '-'
                               ? TakeOption(argc, argv, i, options, error)
                               : TakeFile(arg, options, error);
        if (!taken) {
            return std::nullopt;
        }
    }
    if (options.help || options.version) {
        return options;
    }
    if (options.command == ECliCommand::None) {
        error = "a command is missing: info, inspect or flash.";
        return std::nullopt;
    }
    if ((options.command == ECliCommand::Inspect || options.command == ECliCommand::Flash) &&
        options.file.empty()) {
        error = "the package file is missing.";
        return std::nullopt;
    }
    return options;
}

std::string HelpText(ECliCommand command) {
    switch (command) {
        case ECliCommand::Info:
            return "Usage: kestrix-flash info [--bus DIR] [--wait SECONDS] [--json]\n\n"
                   "Finds the gamepad in update mode, identifies it and prints its device path,\n"
                   "firmware version, revision and model.\n\n"
                   "  --bus DIR        use the virtual HID bus in DIR instead of the system's "
                   "devices\n"
                   "  --wait SECONDS   wait up to SECONDS for the gamepad to be plugged in\n"
                   "  --json           print one JSON object on standard output\n\n"
                   "Exit codes: 0 identified, 1 not found or not answering, 2 bad usage.\n";
        case ECliCommand::Inspect:
            return "Usage: kestrix-flash inspect FILE [--json]\n\n"
                   "Lists every firmware image in the package FILE and the image the updater\n"
                   "would take for each supported gamepad model. Writes nothing anywhere.\n\n"
                   "  --json   print one JSON object on standard output\n\n"
                   "Exit codes: 0 well-formed package, 2 a package problem or bad usage.\n";
        case ECliCommand::Flash:
            return "Usage: kestrix-flash flash FILE [--bus DIR] [--wait SECONDS] [--yes] "
                   "[--json]\n\n"
                   "Updates the connected gamepad with its image from the package FILE: shows the\n"
                   "new and the current version, asks for confirmation, sends the image with a\n"
                   "progress bar, and restarts the gamepad.\n\n"
                   "  --bus DIR        use the virtual HID bus in DIR instead of the system's "
                   "devices\n"
                   "  --wait SECONDS   wait up to SECONDS for the gamepad to be plugged in\n"
                   "  --yes            confirm in advance instead of asking\n"
                   "  --json           JSON lines of progress and a final result on standard "
                   "output;\n"
                   "                   asks nothing, so --yes is required\n\n"
                   "Ctrl-C during the transfer stops before the next block; the gamepad then "
                   "stays\n"
                   "in update mode and must be updated again.\n\n"
                   "Exit codes: 0 updated, 1 gamepad not found or update not completed,\n"
                   "2 bad usage or a package problem, 3 cancelled.\n";
        case ECliCommand::None:
            break;
    }
    return "Usage: kestrix-flash COMMAND [OPTIONS]\n\n"
           "Updates the firmware of the Kestrix gamepad from the command line.\n\n"
           "Commands:\n"
           "  info      identify the connected gamepad\n"
           "  inspect   list what a firmware package holds\n"
           "  flash     update the gamepad from a package\n\n"
           "Run 'kestrix-flash COMMAND --help' for a command's options.\n"
           "  -h, --help   this help\n"
           "  --version    the program's version\n";
}
