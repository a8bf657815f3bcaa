#include <cstdio>

#include "Commands.h"
#include "ConsoleOutput.h"
#include "Options.h"

#ifndef KESTRIX_VERSION
#define KESTRIX_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    std::string error;
    const std::optional<CCliOptions> options = ParseCommandLine(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "kestrix-flash: %s Run 'kestrix-flash --help' for the usage.\n",
                     error.c_str());
        return kExitUsage;
    }
    if (options->version) {
        std::printf("kestrix-flash %s\n", KESTRIX_VERSION);
        return kExitOk;
    }
    if (options->help) {
        std::fputs(HelpText(options->command).c_str(), stdout);
        return kExitOk;
    }
    const CConsoleOutput output(options->json);
    switch (options->command) {
        case ECliCommand::Info:
            return RunInfo(*options, output);
        case ECliCommand::Inspect:
            return RunInspect(*options, output);
        case ECliCommand::Flash:
            return RunFlash(*options, output);
        case ECliCommand::None:
            break;
    }
    return kExitUsage;
}
