#pragma once

#include <string>

#include "emulator/EmulatorOptions.h"

enum class EArgumentsResult { Run, Help, Error };

// Reads the command line of kestrix-gamepad-emu into `options`. On Error `message` says what
// was wrong in one line.
EArgumentsResult ParseEmulatorArguments(int argc, const char* const* argv,
                                        CEmulatorOptions& options, std::string& message);

// The --help text: what the program does and every option.
std::string EmulatorUsage();
