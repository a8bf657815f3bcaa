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
           "[--device ID] [--wait SECONDS | --watch] [--json]\n\n"
           "Finds every gamepad in update mode, identifies each and prints its device\n"
           "path, location (the USB port it is plugged into), serial number, firmware\n"
           "version, revision and model.\n\n" +
           BusLines() +
           "  --device ID      only the gamepad with this path, location or serial\n"
           "  --wait SECONDS   wait up to SECONDS for a gamepad to be plugged in\n"
           "  --watch          keep running: one line for each gamepad present, then for\n"
           "                   each that arrives (identified) or leaves, until Ctrl-C,\n"
           "                   which ends with exit code 0\n"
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

std::string FlashHelp() {
    const std::string bus = BusUsage();
    return "Usage: kestrix-flash flash FILE " + bus +
           "[--device ID | --all | --watch [--allow-older]]\n"
           "                          [--wait SECONDS] [--verify-wait SECONDS] [--yes]\n"
           "                          [--json]\n\n"
           "Updates the connected gamepad with its image from the package FILE: shows the\n"
           "new and the current version, asks for confirmation, sends the image with a\n"
           "progress bar, and restarts the gamepad. Then it waits for the gamepad to come\n"
           "back in update mode and checks the version it reports.\n\n" +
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
           "  --wait SECONDS   wait up to SECONDS for the gamepad to be plugged in\n"
           "  --verify-wait SECONDS\n"
           "                   after the restart, wait up to SECONDS (default 15) for the\n"
           "                   gamepad to come back in update mode with the new version;\n"
           "                   0 does not wait. Not back in time (its mode switch moved\n"
           "                   back, say) is still a success, said to be not verified\n"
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
           "\"beta_after\": the image's version after a success, null otherwise; and\n"
           "\"verified\": true when the gamepad came back with the image's version, false\n"
           "when it came back with another, null when it was not seen back, with the\n"
           "version it reported (\"version_reported\", \"beta_reported\"; null when not back).\n"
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
           "     other_version        it came back from its restart with another version\n"
           "                          than the image's: the update did not take\n"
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
           "     package_changed      the package was written after the confirmation\n"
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
        case ECliCommand::None:
            break;
    }
    return "Usage: kestrix-flash COMMAND [OPTIONS]\n\n"
           "Updates the firmware of the Kestrix gamepad from the command line.\n\n"
           "Commands:\n"
           "  info      identify the connected gamepads\n"
           "  inspect   list what a firmware package holds\n"
           "  flash     update a gamepad from a package\n\n"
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
