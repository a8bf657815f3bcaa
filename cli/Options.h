#pragma once

#include <optional>
#include <string>
#include <vector>

#include "update/RunRequest.h"

enum class ECliCommand { None, Info, Inspect, Flash, History };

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
    bool all = false;  // flash: every gamepad in update mode, side by side
    // info: report arrivals and removals until stopped; flash: update each gamepad that
    // arrives, until stopped
    bool watch = false;
    // flash: also an image older than the gamepad's firmware (--watch: one not newer), and
    // one that the gamepad already has
    bool allowOlder = false;
    bool allowReinstall = false;
    // flash: how long to wait after the restart for the gamepad to come back in update mode
    // and report the image's version; 0 checks nothing
    double verifyWaitSeconds = 15;
    // flash: the gamepad whose last update did not complete, with that update's package
    bool again = false;
    std::string againSha256;  // --again: the recorded package's SHA-256, which it must still have
    bool noHistory = false;   // flash, info: neither write nor read the update history
    bool help = false;
    bool version = false;
    // The administrator's policy, read at start (outlives the options); nullptr: none.
    const CUpdatePolicy* policy = nullptr;
};

// Which images beside a newer one a flash may send: those the options allow; --watch keeps to
// newer ones unless --allow-older; --again repeats what was confirmed before, whatever it is.
CRunRequest RunRequestOf(const CCliOptions& options);

// Parses the arguments after the program's name (an option's value follows it or an '=');
// on a mistake returns nothing and puts one sentence in `error`.
std::optional<CCliOptions> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error);

// Help for the program, or for one command.
std::string HelpText(ECliCommand command);
