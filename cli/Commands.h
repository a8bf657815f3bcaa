#pragma once

#include "ConsoleOutput.h"
#include "Options.h"

int RunInfo(const CCliOptions& options, const CConsoleOutput& output);
int RunInspect(const CCliOptions& options, const CConsoleOutput& output);
int RunFlash(const CCliOptions& options, const CConsoleOutput& output);
// flash --all and flash --watch, once the package has been judged and --yes checked.
int RunFlashAll(const CCliOptions& options, const CConsoleOutput& output);
int RunFlashWatch(const CCliOptions& options, const CConsoleOutput& output);
