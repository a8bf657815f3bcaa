#include "CliTexts.h"
#include "Commands.h"
#include "Console.h"
#include "DeviceSession.h"
#include "Formatting.h"
#include "Json.h"
#include "Outcome.h"
#include "PackageCheck.h"
#include "ReturnWait.h"
#include "RunReport.h"
#include "StopSignals.h"
#include "update/OutcomeText.h"
#include "update/TextTable.h"

namespace {

// Without a terminal or with JSON, nothing can be asked: --yes must answer in advance.
COutcomeReport ConfirmationProblem(const CCliOptions& options, const CConsoleOutput& output) {
    if (options.yes || (!output.Json() && StandardInputIsTerminal())) {
        return {};
    }
    return {kExitUsage, "usage",
            CliText(output.Json() ? kCliJsonNeedsYes : kCliNoTerminalNeedsYes)};
}

}  // namespace

int RefuseSeveral(const CConsoleOutput& output, const std::vector<std::string>& paths,
                  int sentence) {
    output.Say(CliText(kCliGamepadsInUpdateMode));
    std::vector<std::string> listed;
    for (const std::string& path : paths) {
        output.Say("  " + Printable(path));
        listed.push_back(JsonString(path));
    }
    return Conclude(output,
                    {kExitUsage, "several_gamepads",
                     CliText(sentence, {{"count", std::to_string(paths.size())}})},
                    CJsonObject().Raw("gamepads", JsonArray(listed)));
}

namespace {

// What a script needs of the identified gamepad: where it is, its model, and its version before
// and after the run (the image's on a success; null otherwise, as it is not known).
CJsonObject GamepadResult(const CUpdateDlg& dialog, const DeviceInfo& before, bool succeeded) {
    CJsonObject fields;
    fields.Raw("signature", SignatureJson(dialog.Context().signature).Text());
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
    dialog.SetRunRequest(RunRequestOf(options));
    dialog.RequirePackageDigest(options.againSha256);
    {
        const CSignalsHeldScope held;  // the worker started here never takes a stop signal
        dialog.OnUsbUpdate();
    }
    while (dialog.IsRunActive()) {
        session.loop().RunFor(100);
    }
    return dialog.LastRunOutcome();
}

// After a successful update: waits for the gamepad to come back from its restart and checks
// the version it reports. The run's success stands unless it reports another version.
COutcomeReport CheckReturn(CDeviceSession& session, const CCliOptions& options,
                           const CConsoleOutput& output, const CHidInterfaceInfo& listed,
                           CJsonObject& extra) {
    const FirmwareHeader& image = session.dialog().Context().header;
    CReturnCheck check;
    if (options.verifyWaitSeconds > 0) {
        // The run is over: the dialog need not follow the gamepad's return; the check
        // identifies it once.
        session.view().SetDeviceEventHandler(nullptr);
        output.Say(
            CliText(kCliWaitingForOne, {{"seconds", SecondsText(options.verifyWaitSeconds)}}));
        check = WaitForReturn(session, {{listed, image}}, options.verifyWaitSeconds).front();
        if (check.result != EReturn::OtherVersion) {
            output.Say(ReturnLine(check));
        }
        RecordReturn(session.dialog().HistoryRecorder(), check);
    }
    extra.Merge(ReturnFields(check));
    return ReturnOutcome(check, image);
}

}  // namespace

int RunFlash(const CCliOptions& options, const CConsoleOutput& output) {
    // The package is judged before anything else and before any gamepad is looked for: the
    // same answer whatever is plugged in, and how it is asked.
    if (!options.again) {
        if (const COutcomeReport judged = JudgePackage(options.file); !judged.Succeeded()) {
            return Conclude(output, judged);
        }
        const std::string warning = PackageWarning(options.file, ListFirmwareRecords(options.file));
        if (!warning.empty()) {
            output.Say(CliText(kCliWarning, {{"warning", warning}}));
        }
    }
    if (const COutcomeReport problem = ConfirmationProblem(options, output); !problem.Succeeded()) {
        return Conclude(output, problem);
    }
    // A policy that cannot be read lets nothing be updated.
    if (options.policy != nullptr && !options.policy->problem.empty()) {
        COutcomeDetails details;
        details.reason = options.policy->problem;
        return Conclude(output, {kExitUsage, OutcomeName(ERunOutcome::PolicyUnusable),
                                 OutcomeMessage(ERunOutcome::PolicyUnusable, details)});
    }
    if (options.again) {
        return RunFlashAgain(options, output);
    }
    if (options.all) {
        return RunFlashAll(options, output);
    }
    if (options.watch) {
        return RunFlashWatch(options, output);
    }
    CDeviceSession session(options, output);
    std::vector<CHidInterfaceInfo> gamepads;
    if (const COutcomeReport waited = session.WaitForGamepads(gamepads); !waited.Succeeded()) {
        return Conclude(output, waited);
    }
    if (gamepads.size() > 1) {
        std::vector<std::string> paths;
        for (const CHidInterfaceInfo& gamepad : gamepads) {
            paths.push_back(gamepad.path);
        }
        return RefuseSeveral(output, paths);
    }
    return FlashGamepad(session, options, output, gamepads.front());
}

int FlashGamepad(CDeviceSession& session, const CCliOptions& options, const CConsoleOutput& output,
                 const CHidInterfaceInfo& gamepad) {
    if (const COutcomeReport connected = session.Connect(gamepad.path); !connected.Succeeded()) {
        return Conclude(output, connected);
    }
    const CUpdateDlg& dialog = session.dialog();
    const DeviceInfo info = dialog.LastDeviceInfo();  // before the run, which may ask again
    output.Say(CliText(kCliGamepadWithFirmware,
                       {{"model", ProductText(info.productId)},
                        {"version", VersionText(info.version & 0xFFFF, info.beta)},
                        {"path", Printable(dialog.Hid().DevicePath())}}));

    const ERunOutcome outcome = RunUpdate(session, options);
    COutcomeReport report =
        DescribeRun({outcome, dialog.ProductId(), dialog.Context(), options.file,
                     session.Interrupted(), session.view().LastBoxText()});
    CJsonObject extra = GamepadResult(dialog, info, report.Succeeded());
    if (report.Succeeded()) {
        output.Say(
            CliText(kCliRestartsWith, {{"version", VersionText(dialog.Context().header.version,
                                                               dialog.Context().header.beta)}}));
        const UpdateContext& context = dialog.Context();
        if (context.packageCutAfterImage || context.packagePadding > 0) {
            const std::string warning =
                context.packageCutAfterImage
                    ? LoadText(kTextPackageCutAfterImage)
                    : CliText(kCliPaddingAfterImage,
                              {{"bytes", std::to_string(context.packagePadding)}});
            output.Say(CliText(kCliWarning, {{"warning", warning}}));
            extra.Raw("warnings", JsonArray({JsonString(warning)}));
        }
        report = CheckReturn(session, options, output, gamepad, extra);
    } else {
        extra.Merge(ReturnFields(CReturnCheck()));
    }
    return Conclude(output, report, extra);
}
