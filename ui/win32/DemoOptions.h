#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What kestrix-update-demo is asked to do.
struct CDemoOptions {
    bool help = false;
    bool autoplay = false;
    bool quitWhenDone = false;
    uint32_t latencyMs = 0;
    bool history = false;  // keep the user's update history, as kestrix-update does
    // --gamepad, once per gamepad: each one's description (see GamepadSettings.h); none: one.
    std::vector<std::string> gamepads;
};

extern const char* const kDemoUsage;

// The demo's options from its arguments (without the program's name). Nothing, with the
// reason in `error`, for an unknown option, a missing or bad value, or --quit-when-done
// without --autoplay.
std::optional<CDemoOptions> ParseDemoOptions(const std::vector<std::string>& arguments,
                                             std::string* error);
