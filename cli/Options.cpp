/*
 * Parses the command line into CCliOptions and checks the combination. Each word is first mapped
 * by PlatformOptionWord. A leading word that is not an option becomes the command, and the rest
 * are options, option values or the package file. Options are checked for being known, coming
 * after a command, and belonging to it, in that order. Once all words are taken, Complete checks
 * the whole set, which help and version skip. RunRequestOf then derives what an update run is
 * allowed to do.
 */
#include "Options.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "BusBackend.h"
#include "CliTexts.h"
#include "Console.h"
#include "Formatting.h"

namespace {

// 24 hours in seconds, the most --wait and --verify-wait accept.
constexpr double kMaxWaitSeconds = 24 * 3600;

ECliCommand CommandNamed(std::string_view name) {
    if (name == "info")
        return ECliCommand::Info;
    if (name == "inspect")
        return ECliCommand::Inspect;
    if (name == "flash")
        return ECliCommand::Flash;
    if (name == "history")
        return ECliCommand::History;
    // Any other word, or a different case, gives None, which the caller reports as an unknown
    // command.
    return ECliCommand::None;
}

const char* CommandName(ECliCommand command) {
    switch (command) {
        case ECliCommand::Info:
            return "info";
        case ECliCommand::Inspect:
            return "inspect";
        case ECliCommand::Flash:
            return "flash";
        case ECliCommand::History:
            return "history";
        case ECliCommand::None:
            break;
    }
    return "";
}

bool ParseSeconds(std::string_view text, double& seconds) {
    const char* end = text.data() + text.size();
    // The number must use the whole text and be finite and between 0 and kMaxWaitSeconds. "1.5"
    // passes, while "1.5s", "-1", "inf" and "86401" fail.
    auto [ptr, ec] = std::from_chars(text.data(), end, seconds);
    return ec == std::errc{} && ptr == end && std::isfinite(seconds) && seconds >= 0 &&
           seconds <= kMaxWaitSeconds;
}

bool TakesValue(std::string_view option) {
    return option == "--bus" || option == "--wait" || option == "--device" ||
           option == "--verify-wait";
}

// An option of some command (or of the program itself).
bool IsKnownOption(std::string_view option) {
    return option == "--json" || option == "--help" || option == "-h" || option == "--version" ||
           option == "--yes" || option == "--all" || option == "--watch" ||
           option == "--allow-older" || option == "--allow-reinstall" || option == "--again" ||
           option == "--no-history" || TakesValue(option);
}

// Help, version and --json pass for any command, even none. --verify-wait and --device are checked
// before the TakesValue case, which is left with --bus and --wait.
bool Accepts(ECliCommand command, std::string_view option) {
    if (option == "--json" || option == "--help" || option == "-h" || option == "--version") {
        return true;
    }
    if (option == "--verify-wait") {
        return command == ECliCommand::Flash;
    }
    if (option == "--device") {
        return command == ECliCommand::Info || command == ECliCommand::Flash ||
               command == ECliCommand::History;
    }
    if (TakesValue(option) || option == "--no-history") {
        return command == ECliCommand::Info || command == ECliCommand::Flash;
    }
    if (option == "--watch") {
        return command == ECliCommand::Info || command == ECliCommand::Flash;
    }
    return (option == "--yes" || option == "--all" || option == "--allow-older" ||
            option == "--allow-reinstall" || option == "--again") &&
           command == ECliCommand::Flash;
}

// Stores the value of an option that takes one; false with `error` set when it is not valid.
bool TakeValue(std::string_view option, const std::string& value, CCliOptions& options,
               std::string& error) {
    if (option == "--wait" || option == "--verify-wait") {
        if (!ParseSeconds(value,
                          option == "--wait" ? options.waitSeconds : options.verifyWaitSeconds)) {
            error = CliText(kCliWaitNotSeconds,
                            {{"option", std::string(option)}, {"value", Printable(value)}});
            return false;
        }
        return true;
    }
    // An empty value, such as "--device=", is rejected for --bus and --device.
    if (value.empty()) {
        error = CliText(option == "--bus" ? kCliNeedsDirectory : kCliNeedsDevice,
                        {{"option", std::string(option)}});
        return false;
    }
    // VirtualBusAvailable sets the error itself when the virtual bus cannot be used.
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
    // "--wait=5" splits into the option "--wait" and the value "5"; without '=' the whole word is
    // the option.
    const size_t equals = word.find('=');
    const std::string_view arg = std::string_view(word).substr(0, equals);
    const bool programWide = arg == "--help" || arg == "-h" || arg == "--version";
    if (!IsKnownOption(arg)) {
        error = CliText(kCliUnknownOption, {{"option", Printable(arg)}});
        return false;
    }
    // Before a command word, only help and version are allowed.
    if (options.command == ECliCommand::None && !programWide) {
        error = CliText(kCliOptionBeforeCommand, {{"option", Printable(arg)}});
        return false;
    }
    if (!Accepts(options.command, arg)) {
        error = CliText(kCliNotAnOptionOf,
                        {{"option", Printable(arg)}, {"command", CommandName(options.command)}});
        return false;
    }
    if (TakesValue(arg)) {
        // A value must come after '=' or as the next word.
        if (equals == std::string::npos && i + 1 >= args.size()) {
            error = CliText(kCliNeedsValue, {{"option", std::string(arg)}});
            return false;
        }
        // Without '=', i is advanced past the value, so the caller's loop does not take it as a
        // file.
        return TakeValue(arg, equals != std::string::npos ? word.substr(equals + 1) : args[++i],
                         options, error);
    }
    // An option without a value rejects "=", even "--yes=".
    if (equals != std::string::npos) {
        error = CliText(kCliTakesNoValue, {{"option", std::string(arg)}});
        return false;
    }
    // The flags are only ever set, so an option given twice is harmless.
    options.json = options.json || arg == "--json";
    options.yes = options.yes || arg == "--yes";
    options.all = options.all || arg == "--all";
    options.watch = options.watch || arg == "--watch";
    options.allowOlder = options.allowOlder || arg == "--allow-older";
    options.allowReinstall = options.allowReinstall || arg == "--allow-reinstall";
    options.again = options.again || arg == "--again";
    options.noHistory = options.noHistory || arg == "--no-history";
    options.version = options.version || arg == "--version";
    options.help = options.help || arg == "--help" || arg == "-h";
    return true;
}

bool TakeFile(const std::string& arg, CCliOptions& options, std::string& error) {
    // Only inspect and flash take a file, and only one.
    if (options.command != ECliCommand::Inspect && options.command != ECliCommand::Flash) {
        error = CliText(kCliUnexpectedArgument, {{"argument", Printable(arg)}});
        return false;
    }
    if (!options.file.empty()) {
        error = CliText(kCliOnePackageOnly);
        return false;
    }
    options.file = arg;
    return true;
}

// --all and --watch each choose the gamepads themselves; --watch updates without asking.
bool FlashModeComplete(const CCliOptions& options, std::string& error) {
    // The checks run in order, and only the first conflict found is reported.
    if (options.all && options.watch) {
        error = CliText(kCliAllWithWatch);
    } else if ((options.all || options.watch) && !options.device.empty()) {
        error = CliText(kCliChoosesItself, {{"option", options.all ? "--all" : "--watch"}});
    } else if (options.watch && !options.yes) {
        error = CliText(kCliWatchNeedsYes);
    } else if (options.again && (options.all || options.watch)) {
        error = CliText(kCliAgainIsOne, {{"option", options.all ? "--all" : "--watch"}});
    } else if (options.again && options.noHistory) {
        error = CliText(kCliAgainNeedsHistory);
    } else {
        return true;
    }
    return false;
}

bool Complete(const CCliOptions& options, std::string& error) {
    if (options.command == ECliCommand::None) {
        error = CliText(kCliCommandMissing);
        return false;
    }
    // --again takes the package from history, so it must not be given a file, and it lifts the
    // need for one.
    if (options.again && !options.file.empty()) {
        error = CliText(kCliAgainTakesNoFile);
        return false;
    }
    if ((options.command == ECliCommand::Inspect || options.command == ECliCommand::Flash) &&
        options.file.empty() && !options.again) {
        error = CliText(kCliPackageMissing);
        return false;
    }
    // Applies to every command, info --watch as well as flash --watch.
    if (options.watch && options.waitSeconds > 0) {
        error = CliText(kCliWatchWithWait);
        return false;
    }
    // The flash-only checks run only for flash.
    return options.command != ECliCommand::Flash || FlashModeComplete(options, error);
}

}  // namespace

CRunRequest RunRequestOf(const CCliOptions& options) {
    // --again allows both. With --watch, --allow-older also allows what --allow-reinstall allows.
    // Otherwise each flag passes as given, always with the options' policy.
    if (options.again) {
        return {true, true, options.policy};
    }
    if (options.watch) {
        return {options.allowOlder, options.allowOlder || options.allowReinstall, options.policy};
    }
    return {options.allowOlder, options.allowReinstall, options.policy};
}

std::optional<CCliOptions> ParseCommandLine(const std::vector<std::string>& given,
                                            std::string& error) {
    std::vector<std::string> args;
    for (const std::string& word : given) {
        // Each word is mapped by PlatformOptionWord before any parsing.
        args.push_back(PlatformOptionWord(word));
    }
    CCliOptions options;
    size_t i = 0;
    // The first word is a command only if it is non-empty, does not start with '-' and is no
    // platform help word. An empty first word is left to TakeFile, which rejects it because there
    // is no command.
    if (i < args.size() && !args[i].empty() && args[i][0] != '-' && !IsPlatformHelpWord(args[i])) {
        options.command = CommandNamed(args[i]);
        if (options.command == ECliCommand::None) {
            error = CliText(kCliUnknownCommand, {{"command", Printable(args[i])}});
            return std::nullopt;
        }
        ++i;
    }
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (IsPlatformHelpWord(arg)) {
            options.help = true;
            continue;
        }
        // A lone "-" is one character long, so it is treated as a file.
        const bool taken = arg.size() > 1 && arg[0] == '-' ? TakeOption(args, i, options, error)
                                                           : TakeFile(arg, options, error);
        if (!taken) {
            return std::nullopt;
        }
    }
    // Help and version return the options without the completeness check.
    if (options.help || options.version || Complete(options, error)) {
        return options;
    }
    return std::nullopt;
}
