#include <string>

#include "BusBackend.h"
#include "Console.h"
#include "Options.h"

namespace {

// --bus is offered only where the platform has a virtual bus.
bool BusOffered() {
    std::string why;
    return VirtualBusAvailable(why);
}

std::string BusUsage() {
    return BusOffered() ? "[--bus DIR] " : "";
}

std::string BusLines() {
    return BusOffered()
               ? "  --bus DIR        use the virtual HID bus in DIR instead of the system's\n"
                 "                   devices\n"
               : "";
}

const char* const kJsonLine =
    "With --json the last line on standard output is one JSON object: \"event\": \"result\",\n"
    "\"outcome\" (one of the names below), \"exit_code\" and, on a failure, \"message\".\n";

std::string InfoHelp() {
    return "Usage: kestrix-flash info " + BusUsage() +
           "[--device ID] [--wait SECONDS | --watch] [--no-history]\n"
           "                         [--json]\n\n"
           "Finds every gamepad in update mode, identifies each and prints its device\n"
           "path, location (the USB port it is plugged into), serial number, firmware\n"
           "version, revision and model. When the update history says that the last\n"
           "update of a gamepad did not complete, a line \"Last update:\" says so and\n"
           "how to update it again (JSON: \"last_update_complete\" false, and\n"
           "\"last_update\" with its run, outcome and package).\n\n" +
           BusLines() +
           "  --device ID      only the gamepad with this path, location or serial\n"
           "  --wait SECONDS   wait up to SECONDS for a gamepad to be plugged in\n"
           "  --watch          keep running: one line for each gamepad present, then for\n"
           "                   each that arrives (identified) or leaves, until Ctrl-C,\n"
           "                   which ends with exit code 0\n"
           "  --no-history     do not read the update history\n"
           "  --json           print one JSON result object on standard output, with the\n"
           "                   gamepads found (\"gamepads\"); with --watch, one JSON line\n"
           "                   per gamepad (\"event\": \"present\", \"arrival\" or\n"
           "                   \"removal\") and a result with the counts\n\n" +
           kJsonLine +
           "\nExit codes and outcomes:\n"
           "  0  succeeded        every gamepad found was identified\n"
           "  1  not_found        no gamepad in update mode (within --wait)\n"
           "     not_answering    a gamepad did not answer\n"
           "     access_denied    the system refused access to a gamepad\n"
           "  2  usage            bad usage\n"
           "     ambiguous_device --device names several gamepads\n"
           "  3  cancelled        stopped while waiting\n"
           "  4  gamepad_busy     another program is updating a gamepad (it is asked\n"
           "                      nothing meanwhile)\n";
}

std::string InspectHelp() {
    return "Usage: kestrix-flash inspect FILE [--json]\n\n"
           "Lists every firmware image in the package FILE and the image the updater\n"
           "would take for each supported gamepad model. Writes nothing anywhere.\n\n"
           "  --json   print one JSON result object on standard output\n\n" +
           std::string(kJsonLine) +
           "\nExit codes and outcomes:\n"
           "  0  succeeded            a well-formed package\n"
           "  2  package_unreadable   the file cannot be opened or read\n"
           "     not_a_package        the file is not a firmware package\n"
           "     not_well_formed      the package is damaged or cut short\n"
           "     usage                bad usage\n";
}

std::string HistoryHelp() {
    return "Usage: kestrix-flash history [--device ID] [--json]\n\n"
           "Lists the updates recorded on this computer, newest first, one line each: when\n"
           "it began, the gamepad (location, serial), its model, its version before and\n"
           "the image's, how the update ended (\"did not end\" for one cut short by a\n"
           "crash, a pulled plug or a power cut) and the version it came back with.\n"
           "The history is kept in " +
           std::string(IsPlatformHelpWord("/?") ? "%LOCALAPPDATA%\\Kestrix Update\\history.jsonl"
                                                : "$XDG_STATE_HOME/kestrix-update/history.jsonl\n"
                                                  "(~/.local/state/kestrix-update/history.jsonl)") +
           "; nothing of it leaves\nthe computer. KESTRIX_NO_HISTORY=1 turns it off.\n\n"
           "  --device ID   only the gamepad with this location, serial or path\n"
           "  --json        print one JSON array of the runs on standard output\n\n"
           "Exit codes: 0 (an empty history too), 2 bad usage.\n";
}

std::string FlashHelp() {
    const std::string bus = BusUsage();
    return "Usage: kestrix-flash flash FILE " + bus +
           "[--device ID | --all | --watch [--allow-older]]\n"
           "                          [--wait SECONDS] [--yes] [--no-history] [--json]\n"
           "       kestrix-flash flash --again " +
           bus +
           "[--device ID] [--wait SECONDS] [--yes] [--json]\n\n"
           "Updates the connected gamepad with its image from the package FILE: shows the\n"
           "new and the current version, asks for confirmation, sends the image with a\n"
           "progress bar, and restarts the gamepad.\n\n" +
           BusLines() +
           "  --device ID      update the gamepad with this path, location or serial\n"
           "                   (exactly as 'kestrix-flash info' shows them); needed when\n"
           "                   several are in update mode\n"
           "  --all            every gamepad in update mode, each with the image for its\n"
           "                   model, side by side after one confirmation; those without\n"
           "                   an image are listed as skipped and sent nothing\n"
           "  --watch          stay running and update each gamepad that arrives in update\n"
           "                   mode, only when the package's image is newer; needs --yes;\n"
           "                   Ctrl-C ends it with a count\n"
           "  --allow-older    with --watch: also when the image is not newer\n"
           "  --again          update the gamepad whose last update did not complete\n"
           "                   (as the update history records it) with that update's\n"
           "                   package, once its SHA-256 shows it unchanged; no FILE\n"
           "  --no-history     do not write the update history (also: the environment\n"
           "                   variable KESTRIX_NO_HISTORY=1)\n"
           "  --wait SECONDS   wait up to SECONDS for the gamepad to be plugged in\n"
           "  --yes            confirm in advance instead of asking\n"
           "  --json           JSON lines of progress and a final result on standard\n"
           "                   output; asks nothing, so --yes is required\n\n"
           "Ctrl-C before the update starts cancels it; during the transfer it stops\n"
           "before the next block, and the gamepad then stays in update mode and must be\n"
           "updated again. Once the transfer has begun, a closed terminal or output pipe\n"
           "does not stop it: the result goes to standard error and the exit code.\n\n" +
           kJsonLine +
           "Once the gamepad was identified, the result also has its \"path\", its model\n"
           "(\"product_id\"), \"version_before\" and \"beta_before\", and \"version_after\" and\n"
           "\"beta_after\": the image's version after a success, null otherwise.\n"
           "With --all or --watch every line names its gamepad (\"device\"); --all's\n"
           "result lists each gamepad's outcome under \"gamepads\" and exits with the\n"
           "worst of them; --watch's counts \"updated\", \"left_alone\", \"not_updated\".\n"
           "\nExit codes and outcomes:\n"
           "  0  succeeded            updated\n"
           "  1  not_found            no gamepad in update mode (within --wait)\n"
           "     not_answering        the gamepad did not answer\n"
           "     access_denied        the system refused access to the gamepad\n"
           "     gamepad_gone         it left before the update began; nothing was sent\n"
           "     model_not_supported  a gamepad model this updater does not support\n"
           "     not_started          the gamepad could not be opened for the update\n"
           "     begin_failed         it did not accept the start of the update\n"
           "     transfer_failed      the image was not sent completely\n"
           "     finish_failed        it did not confirm the end of the update\n"
           "     image_refused        the gamepad refused the image (its status is named)\n"
           "     stopped              stopped during the transfer\n"
           "     gamepad_changed      --all: it answered otherwise than when confirmed;\n"
           "                          nothing was sent\n"
           "     failed               the update did not complete for another reason\n"
           "     (also when the output could not be written)\n"
           "  2  usage                bad usage\n"
           "     several_gamepads     several gamepads and no --device\n"
           "     ambiguous_device     --device names several gamepads (two with the same\n"
           "                          serial): name one by its path or location\n"
           "     package_unreadable   the package cannot be opened or read\n"
           "     not_a_package        the file is not a firmware package\n"
           "     not_recognized       its image for this gamepad is not usable\n"
           "     no_image_for_model   the package has no image for this model\n"
           "     package_cut_short    the package was cut short during the update\n"
           "     package_changed      the package was written after the confirmation;\n"
           "                          --again: it changed since it was sent\n"
           "     package_missing      --again: the package sent before cannot be read\n"
           "     nothing_to_repeat    --again: no gamepad's last update is incomplete\n"
           "  3  cancelled            stopped or not confirmed before anything was sent\n"
           "  4  gamepad_busy         another program is updating this gamepad: refused at\n"
           "                          once, nothing was sent\n"
           "After 1 or 2 once the transfer has begun, the gamepad stays in update mode and\n"
           "must be updated again.\n";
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
        case ECliCommand::None:
            break;
    }
    return "Usage: kestrix-flash COMMAND [OPTIONS]\n\n"
           "Updates the firmware of the Kestrix gamepad from the command line.\n\n"
           "Commands:\n"
           "  info      identify the connected gamepads\n"
           "  inspect   list what a firmware package holds\n"
           "  flash     update a gamepad from a package\n"
           "  history   list the updates recorded on this computer\n\n"
           "Run 'kestrix-flash COMMAND --help' for a command's options, and the outcome\n"
           "names of its --json result. An option's value may follow it as the next word\n"
           "or after '=' (--wait=30).\n"
           "  -h, --help   this help" +
           std::string(IsPlatformHelpWord("/?") ? " (/? too)" : "") +
           "\n"
           "  --version    the program's version\n\n"
           "Exit codes: 0 success, 1 a gamepad problem (not found, not answering, a model\n"
           "this updater does not support), an update that did not complete or output\n"
           "that could not be written, 2 bad usage or a package problem, 3 stopped before\n"
           "anything was sent, 4 another program is updating the gamepad.\n\n"
           "With the environment variable KESTRIX_DEBUG set (not to 0), each step of an\n"
           "update goes to standard error with the milliseconds since the run began.\n";
}
