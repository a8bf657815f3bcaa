#pragma once

#include <optional>
#include <string>
#include <vector>

enum class ECliCommand { None, Info, Inspect, Flash };

// Exit codes that scripts may rely on.
enum ECliExit : int {
    kExitOk = 0,
    kExitDevice = 1,     // not found, not answering, the update did not complete or was stopped
    kExitUsage = 2,      // bad usage, several gamepads and none named, or a package problem
    kExitCancelled = 3,  // stopped before anything was sent
    kExitBusy = 4,       // another program is updating the gamepad; nothing was sent
};

struct CCliOptions {
    ECliCommand command = ECliCommand::None;
    std::string file;
    std::string busDirectory;  // empty: the system's HID devices
    std::string device;        // empty: any gamepad in update mode
    double waitSeconds = 0;
    bool json = false;
    bool yes = false;
    bool watch = false;  // info: report arrivals and removals until stopped
    bool help = false;
    bool version = false;
};

// Parses the arguments after the program's name (an option's value follows it or an '=');
// on a mistake returns nothing and puts one sentence in `error`.
std::optional<CCliOptions> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error);

// Help for the program, or for one command.
std::string HelpText(ECliCommand command);
