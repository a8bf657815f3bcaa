#pragma once

#include <string>

#include "emulator/EmulatorOptions.h"

// One gamepad of several, as the demos take it: "KEY=VALUE,KEY=VALUE..." with the keys name,
// model (the product ID that identification reports), version, beta, revision, location,
// serial and restart (--restart-into), each as kestrix-gamepad-emu's option of that name takes it
// (model as --product-id). Applies them to `options`; false with one sentence in `error` for an
// unknown key or a bad value.
bool ApplyGamepadSettings(const std::string& settings, CEmulatorOptions& options,
                          std::string& error);

// What --gamepad accepts, for a program's help.
extern const char* const kGamepadSettingsHelp;
