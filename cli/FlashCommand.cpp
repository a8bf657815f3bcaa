#include "Commands.h"
#include "Console.h"
#include "DeviceSession.h"
#include "Formatting.h"
#include "Json.h"
#include "Outcome.h"
#include "PackageCheck.h"
#include "RunReport.h"
#include "StopSignals.h"
#include "update/TextTable.h"

namespace {

// Without a terminal or with JSON, nothing can be asked: --yes must answer in advance.
COutcomeReport ConfirmationProblem(const CCliOptions& options, const CConsoleOutput& output) {
    if (options.yes || (!output.Json() && StandardInputIsTerminal())) {
        return {};
    }
    return {kExitUsage, "usage",
            output.Json() ? "--json asks no questions: add --yes to confirm the update in advance."
                          : "there is no terminal to ask for confirmation: add --yes to confirm "
                            "the update in advance."};
}

}  // namespace

int RefuseSeveral(const CConsoleOutput& output, const std::vector<std::string>& paths) {
    output.Say("Gamepads in update mode:");
    std::vector<std::string> listed;
    for (const std::string& path : paths) {
        output.Say("  " + Printable(path));
        listed.push_back(JsonString(path));
    }
    return Conclude(output,
                    {kExitUsage, "several_gamepads",
                     std::to_string(paths.size()) +
                         " gamepads are in update mode; name the one to update with --device "
                         "PATH, LOCATION or SERIAL ('kestrix-flash info' shows them), or update "
                         "them all with --all. Nothing was sent."},
                    CJsonObject().Raw("gamepads", JsonArray(listed)));
}

namespace {

// What a script needs of the identified gamepad: where it is, its model, and its version before
// and after the run (the image's on a success; null otherwise, as it is not known).
CJsonObject GamepadResult(const CUpdateDlg& dialog, const DeviceInfo& before, bool succeeded) {
    CJsonObject fields;
    fields.Add("path", dialog.Hid().DevicePath())
        .Add("product_id", ProductText(before.productId))
        .Add("version_before", VersionText(before.version & 0xFFFF, 0))
        .Add("beta_before", int64_t{before.beta});
    if (!succeeded) {
        return fields.AddNull("version_after").AddNull("beta_after");
    }
    const FirmwareHeader& image = dialog.Context().header;
    return fields.Add("version_after", VersionText(image.version, 0))
        .Add("beta_after", int64_t{image.beta});
}

// Runs the update on the connected gamepad until it has ended, as the window's button would.
ERunOutcome RunUpdate(CDeviceSession& session, const CCliOptions& options) {
    CUpdateDlg& dialog = session.dialog();
    session.view().SetPackage(options.file);
    session.view().SetAssumeYes(options.yes);
    {
        const CSignalsHeldScope held;  // the worker started here never takes a stop signal
        dialog.OnUsbUpdate();
    }
    while (dialog.IsRunActive()) {
        session.loop().RunFor(100);
    }
    return dialog.LastRunOutcome();
}

}  // namespace

int RunFlash(const CCliOptions& options, const CConsoleOutput& output) {
    if (const COutcomeReport problem = ConfirmationProblem(options, output); !problem.Succeeded()) {
        return Conclude(output, problem);
    }
    if (options.again) {
        return RunFlashAgain(options, output);
    }
    // The package is judged before any gamepad is looked for: the same answer whatever is
    // plugged in.
    if (const COutcomeReport judged = JudgePackage(options.file); !judged.Succeeded()) {
        return Conclude(output, judged);
    }
    if (options.all) {
        return RunFlashAll(options, output);
    }
    if (options.watch) {
        return RunFlashWatch(options, output);
    }
    CDeviceSession session(options, output);
    std::vector<std::string> paths;
    if (const COutcomeReport waited = session.WaitForGamepads(paths); !waited.Succeeded()) {
        return Conclude(output, waited);
    }
    if (paths.size() > 1) {
        return RefuseSeveral(output, paths);
    }
    return FlashGamepad(session, options, output, paths.front());
}

int FlashGamepad(CDeviceSession& session, const CCliOptions& options, const CConsoleOutput& output,
                 const std::string& path) {
    if (const COutcomeReport connected = session.Connect(path); !connected.Succeeded()) {
        return Conclude(output, connected);
    }
    const CUpdateDlg& dialog = session.dialog();
    const DeviceInfo info = dialog.LastDeviceInfo();  // before the run, which may ask again
    output.Say("Gamepad " + ProductText(info.productId) + " with firmware " +
               VersionText(info.version & 0xFFFF, info.beta) + " at " +
               Printable(dialog.Hid().DevicePath()));

    const ERunOutcome outcome = RunUpdate(session, options);
    const COutcomeReport report =
        DescribeRun({outcome, dialog.ProductId(), dialog.Context(), options.file,
                     session.Interrupted(), session.view().LastBoxText()});
    CJsonObject extra = GamepadResult(dialog, info, report.Succeeded());
    if (report.Succeeded()) {
        output.Say("The gamepad restarts with firmware " +
                   VersionText(dialog.Context().header.version, dialog.Context().header.beta) +
                   ".");
        if (dialog.Context().packageCutAfterImage) {
            const std::string warning = LoadText(kTextPackageCutAfterImage);
            output.Say("Warning: " + warning);
            extra.Raw("warnings", JsonArray({JsonString(warning)}));
        }
    }
    return Conclude(output, report, extra);
}
