#pragma once

#include <string>

#include "ConsoleOutput.h"
#include "GamepadList.h"
#include "Json.h"
#include "Options.h"

// A text that the system may not know (a location, a serial): null when empty, so that "" is
// never mistaken for a value.
void AddKnown(CJsonObject& object, const char* key, const std::string& value);
// What info says of one gamepad in JSON: path, location, serial, and what identification
// learnt or why it failed.
CJsonObject GamepadFields(const CGamepadEntry& entry);
// Why a gamepad was not identified, in words, from its outcome's name.
std::string UnidentifiedWords(const std::string& outcome);
// A model's ID, and whether this updater supports it: said always when it does not, and when
// it does only if `sayWhenSupported`.
std::string ModelWords(uint32_t productId, bool sayWhenSupported);

// info --watch: the gamepads in update mode present at the start, then each that arrives
// (identified) or leaves, one line each (JSON lines with --json), until a stop signal, which
// ends it with exit code 0.
int RunInfoWatch(const CCliOptions& options, const CConsoleOutput& output);
