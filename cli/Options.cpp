#include "Options.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "BusBackend.h"
#include "Formatting.h"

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

bool TakesValue(std::string_view option) {
    return option == "--bus" || option == "--wait" || option == "--device";
}

bool Accepts(ECliCommand command, std::string_view option) {
    if (option == "--json" || option == "--help" || option == "-h" || option == "--version") {
        return true;
    }
    if (TakesValue(option)) {
        return command == ECliCommand::Info || command == ECliCommand::Flash;
    }
    return option == "--yes" && command == ECliCommand::Flash;
}

// Stores the value of an option that takes one; false with `error` set when it is not valid.
bool TakeValue(std::string_view option, const std::string& value, CCliOptions& options,
               std::string& error) {
    if (option == "--wait") {
        if (!ParseSeconds(value, options.waitSeconds)) {
            error =
                "--wait takes a number of seconds from 0 to 86400, not '" + Printable(value) + "'.";
            return false;
        }
        return true;
    }
    if (value.empty()) {
        error = std::string(option) + " needs a " +
                (option == "--bus" ? "directory" : "device path") + ", not an empty word.";
        return false;
    }
    if (option == "--bus" && !VirtualBusAvailable(error)) {
        return false;
    }
    (option == "--bus" ? options.busDirectory : options.device) = value;
    return true;
}

// Takes the option at args[i] (and its value, advancing i when it is the next word); false
// with `error` set on a mistake.
bool TakeOption(const std::vector<std::string>& args, size_t& i, CCliOptions& options,
                std::string& error) {
    const std::string& word = args[i];
    const size_t equals = word.find('=');
    const std::string_view arg = std::string_view(word).substr(0, equals);
    const bool programWide = arg == "--help" || arg == "-h" || arg == "--version";
    if (options.command == ECliCommand::None && !programWide) {
        error = "'" + Printable(arg) + "' needs a command first: info, inspect or flash.";
        return false;
    }
    if (!Accepts(options.command, arg)) {
        error = "unknown option '" + Printable(arg) + "' for this command.";
        return false;
    }
    if (TakesValue(arg)) {
        if (equals == std::string::npos && i + 1 >= args.size()) {
            error = std::string(arg) + " needs a value.";
            return false;
        }
        return TakeValue(arg, equals != std::string::npos ? word.substr(equals + 1) : args[++i],
                         options, error);
    }
    if (equals != std::string::npos) {
        error = std::string(arg) + " takes no value.";
        return false;
    }
    options.json = options.json || arg == "--json";
    options.yes = options.yes || arg == "--yes";
    options.version = options.version || arg == "--version";
    options.help = options.help || arg == "--help" || arg == "-h";
    return true;
}

bool TakeFile(const std::string& arg, CCliOptions& options, std::string& error) {
    if (options.command != ECliCommand::Inspect && options.command != ECliCommand::Flash) {
        error = "unexpected argument '" + Printable(arg) + "'.";
        return false;
    }
    if (!options.file.empty()) {
        error = "only one package file may be given.";
        return false;
    }
    options.file = arg;
    return true;
}

bool Complete(const CCliOptions& options, std::string& error) {
    if (options.command == ECliCommand::None) {
        error = "a command is missing: info, inspect or flash.";
        return false;
    }
    if ((options.command == ECliCommand::Inspect || options.command == ECliCommand::Flash) &&
        options.file.empty()) {
        error = "the package file is missing.";
        return false;
    }
    return true;
}

}  // namespace

std::optional<CCliOptions> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error) {
    CCliOptions options;
    size_t i = 0;
    if (i < args.size() && !args[i].empty() && args[i][0] != '-') {
        options.command = CommandNamed(args[i]);
        if (options.command == ECliCommand::None) {
            error = "unknown command '" + Printable(args[i]) +
                    "'; the commands are info, inspect and flash.";
            return std::nullopt;
        }
        ++i;
    }
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool taken = arg.size() > 1 && arg[0] == '-' ? TakeOption(args, i, options, error)
                                                           : TakeFile(arg, options, error);
        if (!taken) {
            return std::nullopt;
        }
    }
    if (options.help || options.version || Complete(options, error)) {
        return options;
    }
    return std::nullopt;
}

std::string HelpText(ECliCommand command) {
    switch (command) {
        case ECliCommand::Info:
            return "Usage: kestrix-flash info [--bus DIR] [--device PATH] [--wait SECONDS] "
                   "[--json]\n\n"
                   "Finds every gamepad in update mode, identifies each and prints its device\n"
                   "path, firmware version, revision and model.\n\n"
                   "  --bus DIR        use the virtual HID bus in DIR instead of the system's\n"
                   "                   devices (not on Windows)\n"
                   "  --device PATH    only the gamepad at PATH\n"
                   "  --wait SECONDS   wait up to SECONDS for a gamepad to be plugged in\n"
                   "  --json           print one JSON result object on standard output\n\n"
                   "Exit codes: 0 every gamepad found was identified, 1 none found, one did not\n"
                   "answer or may not be opened, 2 bad usage, 3 stopped while waiting, 4 another\n"
                   "program is updating a gamepad (it is not asked anything meanwhile).\n";
        case ECliCommand::Inspect:
            return "Usage: kestrix-flash inspect FILE [--json]\n\n"
                   "Lists every firmware image in the package FILE and the image the updater\n"
                   "would take for each supported gamepad model. Writes nothing anywhere.\n\n"
                   "  --json   print one JSON result object on standard output\n\n"
                   "Exit codes: 0 well-formed package, 2 a package problem or bad usage.\n";
        case ECliCommand::Flash:
            return "Usage: kestrix-flash flash FILE [--bus DIR] [--device PATH] [--wait SECONDS]\n"
                   "                          [--yes] [--json]\n\n"
                   "Updates the connected gamepad with its image from the package FILE: shows the\n"
                   "new and the current version, asks for confirmation, sends the image with a\n"
                   "progress bar, and restarts the gamepad.\n\n"
                   "  --bus DIR        use the virtual HID bus in DIR instead of the system's\n"
                   "                   devices (not on Windows)\n"
                   "  --device PATH    update the gamepad at PATH; needed when several are in\n"
                   "                   update mode ('kestrix-flash info' lists them)\n"
                   "  --wait SECONDS   wait up to SECONDS for the gamepad to be plugged in\n"
                   "  --yes            confirm in advance instead of asking\n"
                   "  --json           JSON lines of progress and a final result on standard\n"
                   "                   output; asks nothing, so --yes is required\n\n"
                   "Ctrl-C before the update starts cancels it; during the transfer it stops\n"
                   "before the next block, and the gamepad then stays in update mode and must be\n"
                   "updated again. Once the transfer has begun, a closed terminal or output pipe\n"
                   "does not stop it: the result goes to standard error and the exit code.\n\n"
                   "Exit codes: 0 updated; 1 gamepad not found, not answering or not opened, the\n"
                   "update did not complete or was stopped during the transfer, or the output\n"
                   "could not be written; 2 bad usage, several gamepads and no --device, or a\n"
                   "package problem; 3 stopped or not confirmed before anything was sent; 4\n"
                   "another program is updating this gamepad (outcome gamepad_busy): refused at\n"
                   "once, nothing was sent.\n";
        case ECliCommand::None:
            break;
    }
    return "Usage: kestrix-flash COMMAND [OPTIONS]\n\n"
           "Updates the firmware of the Kestrix gamepad from the command line.\n\n"
           "Commands:\n"
           "  info      identify the connected gamepads\n"
           "  inspect   list what a firmware package holds\n"
           "  flash     update a gamepad from a package\n\n"
           "Run 'kestrix-flash COMMAND --help' for a command's options. An option's value\n"
           "may follow it as the next word or after '=' (--wait=30).\n"
           "  -h, --help   this help\n"
           "  --version    the program's version\n\n"
           "Exit codes: 0 success, 1 a gamepad problem, an update that did not complete or\n"
           "output that could not be written, 2 bad usage or a package problem, 3 stopped\n"
           "before anything was sent, 4 another program is updating the gamepad.\n";
}
