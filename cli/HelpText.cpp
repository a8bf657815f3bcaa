/*
 * Builds the help text for each command, or the program's general usage when no command was given.
 * Each text starts with the localized usage word and a command synopsis. Localized paragraphs
 * follow. The --bus option appears only where a virtual bus is available, and the history file's
 * location is chosen by whether "/?" counts as a help word.
 */
#include <string>

#include "BusBackend.h"
#include "CliTexts.h"
#include "Console.h"
#include "Formatting.h"
#include "Options.h"

namespace {

// --bus is offered only where the platform has a virtual bus.
bool BusOffered() {
    // The reason a bus is unavailable is not shown in help; it is only needed to satisfy the call.
    std::string why;
    return VirtualBusAvailable(why);
}

std::string BusUsage() {
    // The trailing space lets the result be spliced between other options with no extra spacing,
    // and it vanishes entirely when no bus is offered.
    return BusOffered() ? "[--bus DIR] " : "";
}

std::string BusLines() {
    return BusOffered() ? CliText(kCliHelpBusOption) : "";
}

std::string JsonLine() {
    return CliText(kCliHelpJsonResult);
}

std::string InfoHelp() {
    return CliText(kCliUsage) + " kestrix-flash info " + BusUsage() +
           "[--device ID] [--wait SECONDS | --watch] [--no-history]\n"
           "                         [--json]\n\n" +
           CliText(kCliHelpInfoAbout) + CliText(kCliHelpInfoLastUpdate) + BusLines() +
           CliText(kCliHelpInfoNoHistory) + CliText(kCliHelpInfoOptions) + JsonLine() + "\n" +
           CliText(kCliHelpInfoOutcomes);
}

std::string InspectHelp() {
    return CliText(kCliUsage) + " kestrix-flash inspect FILE [--json]\n\n" +
           CliText(kCliHelpInspect) + JsonLine() + "\n" + CliText(kCliHelpInspectOutcomes);
}

std::string HistoryHelp() {
    return CliText(kCliUsage) + " kestrix-flash history [--device ID] [--json]\n\n" +
           CliText(kCliHelpHistory,
                   {{"file", IsPlatformHelpWord("/?")
                                 ? "%LOCALAPPDATA%\\Kestrix Update\\history.jsonl"
                                 : "$XDG_STATE_HOME/kestrix-update/history.jsonl\n"
                                   "(~/.local/state/kestrix-update/history.jsonl)"}});
}

std::string FlashHelp() {
    // Computed once because the synopsis uses it in both the normal and the --again form.
    const std::string bus = BusUsage();
    return CliText(kCliUsage) + " kestrix-flash flash FILE " + bus +
           "[--device ID | --all | --watch [--allow-older]]\n"
           "                          [--wait SECONDS] [--verify-wait SECONDS] [--yes]\n"
           "                          [--no-history] [--json]\n"
           "       kestrix-flash flash --again " +
           bus + "[--device ID] [--wait SECONDS] [--yes] [--json]\n\n" +
           CliText(kCliHelpFlashAbout) + BusLines() + CliText(kCliHelpFlashAgain) +
           CliText(kCliHelpFlashOptions) + JsonLine() + CliText(kCliHelpFlashJson) + "\n" +
           CliText(kCliHelpFlashOutcomes);
}

}  // namespace

std::string HelpText(ECliCommand command) {
    switch (command) {
        case ECliCommand::Info:
            return InfoHelp();
        case ECliCommand::Inspect:
            return InspectHelp();
        case ECliCommand::Flash:
            return FlashHelp();
        case ECliCommand::History:
            return HistoryHelp();
        // None breaks out to the general usage below, which is also reached for any other value.
        case ECliCommand::None:
            break;
    }
    return CliText(kCliUsage) + " kestrix-flash COMMAND [OPTIONS]\n\n" +
           CliText(kCliHelpProgram,
                   {{"also", IsPlatformHelpWord("/?") ? CliText(kCliHelpAlso) : ""}});
}
