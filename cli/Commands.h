#pragma once

#include <string>
#include <vector>

#include "CliTexts.h"
#include "ConsoleOutput.h"
#include "Options.h"
#include "device/HidBackend.h"

int RunInfo(const CCliOptions& options, const CConsoleOutput& output);
int RunInspect(const CCliOptions& options, const CConsoleOutput& output);
int RunFlash(const CCliOptions& options, const CConsoleOutput& output);
int RunHistory(const CCliOptions& options, const CConsoleOutput& output);
// flash --again, once --yes has been checked.
int RunFlashAgain(const CCliOptions& options, const CConsoleOutput& output);

class CDeviceSession;
// Updates `gamepad` with options.file (judged already), as flash does once it has found the one
// gamepad to update, and checks it when it comes back from its restart.
int FlashGamepad(CDeviceSession& session, const CCliOptions& options, const CConsoleOutput& output,
                 const CHidInterfaceInfo& gamepad);
// Several gamepads are in update mode and none was named: lists them, nothing is sent.
// `sentence` (a text with {count}) says what to do instead.
int RefuseSeveral(const CConsoleOutput& output, const std::vector<std::string>& paths,
                  int sentence = kCliSeveralGamepads);
// flash --all and flash --watch, once the package has been judged and --yes checked.
int RunFlashAll(const CCliOptions& options, const CConsoleOutput& output);
int RunFlashWatch(const CCliOptions& options, const CConsoleOutput& output);
