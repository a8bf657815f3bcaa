#include <algorithm>
#include <cstdio>

#include "CliTexts.h"
#include "Commands.h"
#include "Console.h"
#include "ConsoleOutput.h"
#include "Formatting.h"
#include "Options.h"
#include "Outcome.h"
#include "update/TextTable.h"
#include "update/UpdatePolicy.h"

#ifndef KESTRIX_VERSION
#define KESTRIX_VERSION "unknown"
#endif

namespace {
int RunCommand(const CCliOptions& options, const CConsoleOutput& output) {
    if (options.version) {
        output.Write(std::string("kestrix-flash ") + KESTRIX_VERSION + "\n");
        return kExitOk;
    }
    if (options.help) {
        output.Write(HelpText(options.command));
        return kExitOk;
    }
    switch (options.command) {
        case ECliCommand::Info:
            return RunInfo(options, output);
        case ECliCommand::Inspect:
            return RunInspect(options, output);
        case ECliCommand::Flash:
            return RunFlash(options, output);
        case ECliCommand::History:
            return RunHistory(options, output);
        case ECliCommand::None:
            break;
    }
    return kExitUsage;
}
}  // namespace

int main(int argc, char** argv) {
    PrepareStandardStreams();
    const std::vector<std::string> args = Utf8Arguments(argc, argv);
    std::string error;
    const std::optional<CCliOptions> options = ParseCommandLine(args, error);
    if (!options) {
        // A script that asked for JSON gets its result line even when the words were wrong.
        const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
        return Conclude(CConsoleOutput(json),
                        {kExitUsage, "usage", Sentences(error, CliText(kCliSeeHelp))});
    }
    const CConsoleOutput output(options->json);
    // Read once, at start: the administrator's word holds for the whole command.
    const CUpdatePolicy policy = LoadUpdatePolicy();
    CCliOptions withPolicy = *options;
    withPolicy.policy = &policy;
    const int code = RunCommand(withPolicy, output);
    if (output.StdoutFailure().empty()) {
        return code;
    }
    // Once the gamepad was being written, the update's own outcome stands: a failure said its
    // message on standard error already, a success says it there now.
    const bool inTransfer = output.TransferBegun();
    if (inTransfer && code == kExitOk) {
        output.Error(LoadText(kTextFirmwareUpgraded));
    }
    output.Error(CliText(code == kExitOk ? kCliStdoutFailedAfterSuccess : kCliStdoutFailed,
                         {{"reason", output.StdoutFailure()}}));
    return code == kExitOk && !inTransfer ? kExitDevice : code;
}
