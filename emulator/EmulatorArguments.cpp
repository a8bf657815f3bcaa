/*
 * Turns the emulator's command line into CEmulatorOptions using one option table, which also
 * produces the usage text, so parsing and help list the same options in the same order. Each
 * argument is matched by its exact name and takes its value inline after '=' or from the next
 * argument. A numeric entry is range-checked by ParseNumber before the entry's apply function
 * stores it. Checks that span options, a bus directory and a non-zero flash size, run only after
 * every argument is read; the result tells the caller to run, print help or show the message.
 */
#include "emulator/EmulatorArguments.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

namespace {

// 64 << 20 is 67108864 bytes, the largest --flash-size accepted.
constexpr uint64_t kMaxFlashSize = 64u << 20;

bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value) {
    // strtoull would itself skip leading white space and accept a sign, turning "-1" into a huge
    // value, so those leading characters are refused here first.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    // Base 0 takes 0x-prefixed hexadecimal as well as decimal, so "0x1a5c" and "6748" give the
    // same value.
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    // ERANGE beyond unsigned long long, trailing text such as "12ms" and anything over max all
    // fail: "0x10000" against 0xFFFF is 65536, which is over 65535.
    if (errno != 0 || *end != '\0' || parsed > max) {
        return false;
    }
    value = parsed;
    return true;
}

bool IsOneLine(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

using Apply = std::function<bool(CEmulatorOptions&, const std::string&)>;

struct COptionEntry {
    const char* name;
    const char* valueName;  // nullptr for a switch
    const char* help;
    // ApplyOption range-checks the text only when this is non-zero, so switches and text options
    // leave it at 0.
    uint64_t max;  // for a number: its largest value; 0 when the value is text
    Apply apply;
};

// stoull throws on text it cannot read. Every Number and FaultNumber entry in Options has a
// non-zero max, so ApplyOption has already passed the text through ParseNumber before this runs.
template <typename T>
Apply Number(T CEmulatorOptions::*field) {
    return [field](CEmulatorOptions& o, const std::string& v) {
        o.*field = static_cast<T>(std::stoull(v, nullptr, 0));
        return true;
    };
}

template <typename T>
Apply FaultNumber(T CFaultOptions::*field) {
    return [field](CEmulatorOptions& o, const std::string& v) {
        o.faults.*field = static_cast<T>(std::stoull(v, nullptr, 0));
        return true;
    };
}

// The assignment's value, true, is what the lambda returns, so a switch never fails.
Apply Switch(bool CFaultOptions::*field) {
    return [field](CEmulatorOptions& o, const std::string&) { return o.faults.*field = true; };
}

bool ApplyLeavePoint(CEmulatorOptions& o, const std::string& value) {
    // Names match exactly and case-sensitively; any other text returns false, which ApplyOption
    // reports as an invalid value.
    static const std::pair<const char*, ELeavePoint> kPoints[] = {
        {"identify", ELeavePoint::Identify},
        {"begin", ELeavePoint::Begin},
        {"finish", ELeavePoint::Finish},
        {"restart", ELeavePoint::Restart},
    };
    for (const auto& [name, point] : kPoints) {
        if (value == name) {
            o.faults.leaveAt = point;
            return true;
        }
    }
    return false;
}

bool ApplyRestartMode(CEmulatorOptions& o, const std::string& value) {
    static const std::pair<const char*, ERestartInto> kModes[] = {
        {"update", ERestartInto::UpdateMode},
        {"update-old", ERestartInto::UpdateModeOldVersion},
        {"normal", ERestartInto::NormalMode},
    };
    for (const auto& [name, mode] : kModes) {
        if (value == name) {
            o.restartInto = mode;
            return true;
        }
    }
    return false;
}

const std::vector<COptionEntry>& Options() {
    constexpr uint64_t k16 = 0xFFFF;
    constexpr uint64_t k32 = 0xFFFFFFFF;
    // The largest int64_t, 9223372036854775807, bounds the block counts.
    constexpr uint64_t kCount = std::numeric_limits<int64_t>::max();
    // Built once, on the first call, and shared by FindOption and EmulatorUsage; entries appear in
    // the help in this order.
    static const std::vector<COptionEntry> kOptions = {
        {"--bus", "DIR", "the virtual HID bus directory to plug into (required)", 0,
         [](CEmulatorOptions& o, const std::string& v) {
             // The value is stored before it is checked, but a false return makes
             // ParseEmulatorArguments return Error.
             o.busDirectory = v;
             return !v.empty();
         }},
        {"--name", "NAME", "socket name part: 6e3b-PPPP-NAME.sock (default pad); no '/'", 0,
         [](CEmulatorOptions& o, const std::string& v) {
             o.name = v;
             return v.find('/') == std::string::npos;
         }},
        {"--location", "TEXT",
         "where hosts see the gamepad plugged in, its USB port path (default: the name)", 0,
         [](CEmulatorOptions& o, const std::string& v) {
             o.location = v;
             return !v.empty() && IsOneLine(v);
         }},
        {"--serial", "TEXT",
         "USB serial number hosts see (default KX-NAME); '' for a gamepad without one", 0,
         [](CEmulatorOptions& o, const std::string& v) {
             o.serial = v;
             // An empty serial is accepted here, unlike an empty location.
             return IsOneLine(v);
         }},
        {"--product-id", "ID", "product ID that identification reports (default 0x1a5c)", k16,
         Number(&CEmulatorOptions::modelProductId)},
        {"--normal-product-id", "ID",
         "product ID on the bus in normal mode, after a restart (default 0x1a00)", k16,
         Number(&CEmulatorOptions::normalModeProductId)},
        {"--version", "N", "firmware version in hundredths, 123 = 1.23 (default 100)", k16,
         Number(&CEmulatorOptions::version)},
        {"--beta", "N", "beta number, 0 for a release (default 0)", 0xFF,
         Number(&CEmulatorOptions::beta)},
        {"--revision", "N", "hardware revision (default 1)", k16,
         Number(&CEmulatorOptions::revision)},
        {"--unnumbered", nullptr,
         "send input reports without a report ID: 63 bytes, lead byte 0 (default: numbered, "
         "64 bytes, report ID 2)",
         0,
         [](CEmulatorOptions& o, const std::string&) {
             o.reportStyle = EReportStyle::Unnumbered;
             return true;
         }},
        {"--flash-size", "BYTES", "flash size (default 262144)", kMaxFlashSize,
         Number(&CEmulatorOptions::flashSize)},
        {"--latency-ms", "MS", "time from a request to its reply (default 0)", k32,
         Number(&CEmulatorOptions::latencyMs)},
        {"--frame-clock", nullptr,
         "USB frame model: a request reaches the gamepad in the 1 ms frame after the one in "
         "which it was written, its reply becomes readable in the frame after the one in which "
         "it was ready (two frames per request and reply)",
         0, [](CEmulatorOptions& o, const std::string&) { return o.frameClock = true; }},
        {"--restart-into", "MODE",
         "after CMD_RESTART come back in 'update' mode with the new version (default), in "
         "'update-old' mode (update mode with the version from before the update: an image "
         "that did not take) or in 'normal' mode (another product ID)",
         0, ApplyRestartMode},
        {"--restart-pause-ms", "MS", "time off the bus while restarting (default 200)", k32,
         Number(&CEmulatorOptions::restartPauseMs)},
        {"--erase-ms", "MS", "time erasing takes at CMD_BEGIN; the reply waits for it", k32,
         FaultNumber(&CFaultOptions::eraseMs)},
        {"--seed", "N", "seed for the random faults (default 1)", k32,
         FaultNumber(&CFaultOptions::seed)},
        {"--drop-percent", "P", "lose the answer to P percent of the requests", 100,
         FaultNumber(&CFaultOptions::dropPercent)},
        {"--lose-percent", "P",
         "lose P percent of the requests on the way: the gamepad never sees them, so never "
         "answers",
         100, FaultNumber(&CFaultOptions::losePercent)},
        {"--corrupt-percent", "P", "send P percent of the replies with a wrong marker", 100,
         FaultNumber(&CFaultOptions::corruptPercent)},
        {"--delay-ms", "MS", "delay every reply by MS more", k32,
         FaultNumber(&CFaultOptions::delayMs)},
        {"--jitter-ms", "MS", "delay every reply by up to MS more, drawn per reply", k32,
         FaultNumber(&CFaultOptions::jitterMs)},
        {"--late-percent", "P",
         "send P percent of the replies --late-ms later still; the replies after one wait "
         "behind it",
         100, FaultNumber(&CFaultOptions::latePercent)},
        {"--late-ms", "MS",
         "how much later a late reply comes (default 250: beyond the host's whole wait for a "
         "block)",
         k32, FaultNumber(&CFaultOptions::lateMs)},
        {"--duplicate", nullptr, "send every reply twice", 0,
         Switch(&CFaultOptions::duplicateReplies)},
        {"--wrong-echo-first", nullptr, "send a reply echoing another command before each reply", 0,
         Switch(&CFaultOptions::wrongEchoFirst)},
        {"--error-status-first", nullptr, "send a reply with a non-zero status before each reply",
         0, Switch(&CFaultOptions::errorStatusFirst)},
        {"--silent-after-blocks", "N", "answer nothing at all after N data blocks", kCount,
         FaultNumber(&CFaultOptions::silentAfterBlocks)},
        {"--leave-after-blocks", "N", "leave the bus for good at the data block after N", kCount,
         FaultNumber(&CFaultOptions::leaveAfterBlocks)},
        {"--leave-at", "REQUEST",
         "leave the bus for good at the first 'identify', 'begin', 'finish' or 'restart' request",
         0, ApplyLeavePoint},
        {"--no-identify", nullptr, "never answer CMD_GET_INFO", 0,
         Switch(&CFaultOptions::noIdentify)},
        {"--flash-out", "FILE",
         "write the flash of the last announced image range to FILE at each CMD_FINISH and at "
         "exit",
         0,
         [](CEmulatorOptions& o, const std::string& v) {
             o.flashOutPath = v;
             return !v.empty();
         }},
        {"--log", "FILE", "write every report received and sent to FILE as JSON lines", 0,
         [](CEmulatorOptions& o, const std::string& v) {
             o.logPath = v;
             return !v.empty();
         }},
        {"--log-no-time", nullptr, "leave the times out of the log, for golden transcripts", 0,
         [](CEmulatorOptions& o, const std::string&) {
             o.logTimes = false;
             return true;
         }},
    };
    return kOptions;
}

// A linear search with exact comparison. The pointer refers into the static table and so stays
// valid for the rest of the run.
const COptionEntry* FindOption(const std::string& name) {
    for (const COptionEntry& entry : Options()) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

bool ApplyOption(const COptionEntry& entry, const std::string& value, CEmulatorOptions& options,
                 std::string& message) {
    uint64_t number = 0;
    // Switches and text options skip this. A number out of range gives, for example, "--beta needs
    // a number from 0 to 255, not '300'".
    if (entry.max != 0 && !ParseNumber(value, entry.max, number)) {
        message = std::string(entry.name) + " needs a number from 0 to " +
                  std::to_string(entry.max) + ", not '" + value + "'";
        return false;
    }
    // For a number, this line is reached only once ParseNumber has accepted the text.
    if (!entry.apply(options, value)) {
        message = std::string("invalid value for ") + entry.name + ": '" + value + "'";
        return false;
    }
    return true;
}

// One option's help, its text wrapped to fit 80 columns beside the option.
std::string Wrapped(std::string left, const std::string& help) {
    constexpr size_t kIndent = 30;
    constexpr size_t kWidth = 80;
    // The option column is padded to 30 characters, or to two spaces past a longer option: "
    // --bus DIR" (11 characters) becomes 30, and a 29-character one becomes 31.
    left.resize(std::max(left.size() + 2, kIndent), ' ');
    std::string text = left;
    size_t column = left.size();
    bool lineStart = true;
    for (size_t start = 0; start < help.size();) {
        // Words are split on single spaces. At the last word, find returns npos, which is clamped
        // to the text's end, and start then steps past the end to stop the loop.
        const size_t end = std::min(help.find(' ', start), help.size());
        const std::string word = help.substr(start, end - start);
        // A word goes on a new line, indented to column 30, when it and its space would pass
        // column 80. The first word on a line is never moved, so a word longer than 50 characters
        // runs past column 80.
        if (!lineStart && column + 1 + word.size() > kWidth) {
            text += "\n" + std::string(kIndent, ' ');
            column = kIndent;
            lineStart = true;
        }
        if (!lineStart) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        lineStart = false;
        start = end + 1;
    }
    return text + "\n";
}

}  // namespace

EArgumentsResult ParseEmulatorArguments(int argc, const char* const* argv,
                                        CEmulatorOptions& options, std::string& message) {
    // argv[0] is skipped. --help or -h wins only if it comes before any argument that fails.
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            return EArgumentsResult::Help;
        }
        std::string value;
        // Only the first '=' splits, so "--name=a=b" gives the name "a=b".
        const size_t equals = argument.find('=');
        const bool inlineValue = equals != std::string::npos;
        if (inlineValue) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
        }
        const COptionEntry* entry = FindOption(argument);
        if (entry == nullptr) {
            message = "unknown option '" + argument + "'";
            return EArgumentsResult::Error;
        }
        // A switch refuses an inline value, even an empty one as in "--duplicate=".
        if (entry->valueName == nullptr && inlineValue) {
            message = argument + " takes no value";
            return EArgumentsResult::Error;
        }
        if (entry->valueName != nullptr && !inlineValue) {
            if (i + 1 >= argc) {
                message = argument + " needs a value (" + entry->valueName + ")";
                return EArgumentsResult::Error;
            }
            // The next argument is taken as the value whatever it looks like: "--name --bus" sets
            // the name to "--bus".
            value = argv[++i];
        }
        // An option applied later overwrites an earlier one, so the last repeat of an option wins.
        if (!ApplyOption(*entry, value, options, message)) {
            return EArgumentsResult::Error;
        }
    }
    // These checks come after the loop because --bus may appear anywhere. ParseNumber lets 0
    // through for --flash-size, so 0 is refused here.
    if (options.busDirectory.empty()) {
        message = "--bus DIR is required";
        return EArgumentsResult::Error;
    }
    if (options.flashSize == 0) {
        message = "--flash-size must be at least 1";
        return EArgumentsResult::Error;
    }
    return EArgumentsResult::Run;
}

std::string EmulatorUsage() {
    std::string text =
        "Usage: kestrix-gamepad-emu --bus DIR [options]\n"
        "\n"
        "Puts one emulated Kestrix gamepad in update mode (6e3b:1a5c) on the virtual HID bus in\n"
        "DIR and acts as its boot loader until SIGINT or SIGTERM, which take it off the bus.\n"
        "Numbers are decimal or 0x-prefixed hexadecimal; OPTION=VALUE works as well.\n"
        "\n"
        "Options:\n";
    // The usage comes from the same table, so any option added there is listed here. --help is
    // written by hand because ParseEmulatorArguments handles it outside the table.
    for (const COptionEntry& entry : Options()) {
        std::string left = std::string("  ") + entry.name;
        if (entry.valueName) {
            left += std::string(" ") + entry.valueName;
        }
        text += Wrapped(left, entry.help);
    }
    text += "  -h, --help                  show this text\n";
    return text;
}
