// flash --again: the gamepad whose last update did not complete gets that update's package
// once more, after a check that the file is still the one that was sent.
#include <utility>
#include <vector>

#include "CliTexts.h"
#include "Commands.h"
#include "DeviceSession.h"
#include "Formatting.h"
#include "LastUpdate.h"
#include "PackageCheck.h"

namespace {

struct CPendingGamepad {
    CHidInterfaceInfo gamepad;
    CIncompleteUpdate incomplete;
};

COutcomeReport NothingToRepeat(const CCliOptions& options) {
    return {kExitUsage, "nothing_to_repeat",
            options.device.empty()
                ? CliText(kCliNothingToRepeat)
                : CliText(kCliNothingToRepeatFor, {{"device", Printable(options.device)}})};
}

// Why the recorded package cannot be sent again; succeeded when it can.
COutcomeReport PackageProblem(const CIncompleteUpdate& incomplete) {
    const std::string package = Printable(incomplete.package);
    switch (incomplete.packageState) {
        case ERecordedPackage::Same:
            return {};
        case ERecordedPackage::Changed:
            return {kExitUsage, "package_changed",
                    CliText(kCliRecordedPackageChanged, {{"package", package}})};
        case ERecordedPackage::Missing:
            break;
    }
    return {kExitUsage, "package_missing",
            CliText(kCliRecordedPackageMissing, {{"package", package}})};
}

}  // namespace

int RunFlashAgain(const CCliOptions& options, const CConsoleOutput& output) {
    CDeviceSession session(options, output);
    std::vector<CHidInterfaceInfo> gamepads;
    if (const COutcomeReport waited = session.WaitForGamepads(gamepads); !waited.Succeeded()) {
        return Conclude(output, waited);
    }
    std::vector<CPendingGamepad> pending;
    std::vector<std::string> paths;
    for (const CHidInterfaceInfo& gamepad : gamepads) {
        if (std::optional<CIncompleteUpdate> incomplete =
                IncompleteUpdateOf(session.History(), gamepad, EPackageCheck::Digest)) {
            pending.push_back({gamepad, std::move(*incomplete)});
            paths.push_back(gamepad.path);
        }
    }
    if (pending.empty()) {
        return Conclude(output, NothingToRepeat(options));
    }
    if (pending.size() > 1) {
        return RefuseSeveral(output, paths, kCliSeveralToRepeat);
    }
    const CPendingGamepad& chosen = pending.front();
    if (const COutcomeReport problem = PackageProblem(chosen.incomplete); !problem.Succeeded()) {
        return Conclude(output, problem);
    }
    CCliOptions repeat = options;
    repeat.file = chosen.incomplete.package;
    // Checked again in the pass that reads what is sent: a file renamed over the path since
    // is refused.
    repeat.againSha256 = JsonText(chosen.incomplete.run.begin, "package_sha256");
    if (const COutcomeReport judged = JudgePackage(repeat.file); !judged.Succeeded()) {
        return Conclude(output, judged);
    }
    output.Say(CliText(kCliSendingAgain, {{"where", Printable(chosen.gamepad.location.empty()
                                                                  ? chosen.gamepad.path
                                                                  : chosen.gamepad.location)},
                                          {"how", HowItEnded(chosen.incomplete)},
                                          {"package", Printable(repeat.file)}}));
    return FlashGamepad(session, repeat, output, chosen.gamepad);
}
