#pragma once

#include "ConsoleOutput.h"
#include "Options.h"

int RunInfo(const CCliOptions& options, const CConsoleOutput& output);
int RunInspect(const CCliOptions& options, const CConsoleOutput& output);
int RunFlash(const CCliOptions& options, const CConsoleOutput& output);
