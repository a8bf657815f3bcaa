/*
 * Turns the demo's argument list into a CDemoOptions. Flags set booleans, while --latency-ms and
 * --gamepad also consume the argument after them. Reading stops at the first problem. Once the
 * list is read, --quit-when-done without --autoplay is also refused. Any problem gives nothing,
 * with its text in `error` when the caller passed one.
 */
#include "ui/win32/DemoOptions.h"

#include <charconv>

const char* const kDemoUsage =
    "Usage: kestrix-update-demo [--autoplay [--quit-when-done]] [--latency-ms MS] [--history]\n\n"
    "Shows the Kestrix Update window with an emulated gamepad (firmware 1.23) in the program,\n"
    "plugged in a moment after start; the sample package lies next to the program, where the\n"
    "file chooser opens.\n\n"
    "  --autoplay       click the update button once the gamepad is identified, choose the\n"
    "                   sample package and answer every question with OK\n"
    "  --quit-when-done with --autoplay: end once the update has ended, with exit code 0 when\n"
    "                   it succeeded and 1 when not\n"
    "  --latency-ms MS  the emulated gamepad answers each request after MS (a slower transfer)\n"
    "  --gamepad SETTINGS   an emulated gamepad described by SETTINGS, once per gamepad (up to "
    "8):\n"
    "                   name=NAME,model=ID,version=N,beta=N,revision=N,location=TEXT,\n"
    "                   serial=TEXT,restart=update|update-old|normal (how it comes back from\n"
    "                   its restart), each optional; the first one found is updated\n"
    "  --history        keep the update history as kestrix-update does (without it, the\n"
    "                   emulated gamepads' updates stay out of the user's history)\n"
    "  --help           this text\n";

namespace {
// Inclusive bound: 10000 is accepted, 10001 is refused.
constexpr uint32_t kMaxLatencyMs = 10000;

bool ParseLatency(const std::string& text, uint32_t& value) {
    const char* end = text.data() + text.size();
    // from_chars skips no spaces and takes no sign. So " 5", "+5" and "-5" fail, "5ms" stops
    // before the end, and a value above the uint32_t range reports result_out_of_range.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc{} && ptr == end && value <= kMaxLatencyMs;
}
}  // namespace

std::optional<CDemoOptions> ParseDemoOptions(const std::vector<std::string>& arguments,
                                             std::string* error) {
    CDemoOptions options;
    std::string problem;
    // The loop ends once a problem is set, so arguments after it are not looked at.
    for (size_t i = 0; i < arguments.size() && problem.empty(); ++i) {
        const std::string& arg = arguments[i];
        // Help does not end the reading: "--help --bogus" still fails as an unknown option.
        if (arg == "--help" || arg == "-h" || arg == "/?") {
            options.help = true;
        } else if (arg == "--autoplay") {
            options.autoplay = true;
        } else if (arg == "--history") {
            options.history = true;
        } else if (arg == "--quit-when-done") {
            options.quitWhenDone = true;
        } else if (arg == "--latency-ms") {
            // The option is the last argument, with no value after it.
            if (i + 1 == arguments.size()) {
                problem = "--latency-ms needs a number of milliseconds";
            } else if (!ParseLatency(arguments[++i], options.latencyMs)) {
                problem =
                    "--latency-ms takes a whole number from 0 to 10000, not '" + arguments[i] + "'";
            }
        } else if (arg == "--gamepad") {
            if (i + 1 == arguments.size()) {
                problem = "--gamepad needs a description such as model=0x1a41,version=150";
            } else if (options.gamepads.size() == 8) {
                problem = "--gamepad may be given up to 8 times";
            } else {
                options.gamepads.push_back(arguments[++i]);
            }
        } else {
            problem = "unknown option '" + arg + "'";
        }
    }
    // Checked after the loop, so the order does not matter: "--quit-when-done --autoplay" is
    // accepted.
    if (problem.empty() && options.quitWhenDone && !options.autoplay) {
        problem = "--quit-when-done needs --autoplay";
    }
    if (!problem.empty()) {
        // A null `error` still gets nothing back, only without the reason.
        if (error != nullptr) {
            *error = problem;
        }
        return std::nullopt;
    }
    return options;
}
