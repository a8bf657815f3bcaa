#pragma once

#include <string>

#include "ConsoleOutput.h"
#include "Json.h"
#include "Options.h"

// How a command ends: its exit code, the outcome's name in the JSON result line, and what the
// user is told (empty only for a success).
struct COutcomeReport {
    int exitCode = kExitOk;
    std::string name = "succeeded";
    std::string message;

    bool Succeeded() const { return exitCode == kExitOk; }
};

// Says how the command ended: the message on standard error, and in JSON mode one result
// line with `extra`'s members after the outcome. Answers the exit code.
int Conclude(const CConsoleOutput& output, const COutcomeReport& report,
             const CJsonObject& extra = CJsonObject());
