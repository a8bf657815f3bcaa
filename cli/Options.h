#pragma once

#include <optional>
#include <string>

enum class ECliCommand { None, Info, Inspect, Flash };

// Exit codes that scripts may rely on.
enum ECliExit : int {
    kExitOk = 0,
    kExitDevice = 1,  // not found, not answering, or the update did not complete
    kExitUsage = 2,   // bad usage or a package problem
    kExitCancelled = 3,
};

struct CCliOptions {
    ECliCommand command = ECliCommand::None;
    std::string file;
    std::string busDirectory;  // empty: the system's HID devices
    double waitSeconds = 0;
    bool json = false;
    bool yes = false;
    bool help = false;
    bool version = false;
};

// Parses the command line; on a mistake returns nothing and puts one sentence in `error`.
std::optional<CCliOptions> ParseCommandLine(int argc, char** argv, std::string& error);

// Help for the program, or for one command.
std::string HelpText(ECliCommand command);
