#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Commands.h"
#include "DeviceSession.h"
#include "Formatting.h"
#include "Json.h"
#include "package/FirmwarePackage.h"
#include "package/PackageFile.h"
#include "package/PackageListing.h"

namespace {

struct COutcomeReport {
    int exitCode;
    const char* name;
    std::string message;  // empty for success
};

// Says how the command ended: the error on standard error, the result as a JSON line.
int Conclude(const CConsoleOutput& output, const COutcomeReport& report) {
    if (!report.message.empty()) {
        output.Error(report.message);
    }
    CJsonObject result;
    result.Add("event", "result")
        .Add("outcome", report.name)
        .Add("exit_code", int64_t{report.exitCode});
    if (!report.message.empty()) {
        result.Add("message", report.message);
    }
    output.JsonLine(result.Text());
    return report.exitCode;
}

std::string NoFirmwareMessage(const std::string& file, uint32_t productId) {
    const std::string problem = ListFirmwareRecords(file).problem;
    return "the package holds no firmware for this gamepad model (" + ProductText(productId) + ")" +
           (problem.empty() ? "" : ": " + problem) +
           ". Check that you downloaded the package for your gamepad.";
}

COutcomeReport Describe(ERunOutcome outcome, const CUpdateDlg& dialog, const CCliOptions& options,
                        bool interrupted) {
    const std::string again =
        " The gamepad stays in update mode: run the update again before you use it.";
    switch (outcome) {
        case ERunOutcome::Succeeded:
            return {kExitOk, "succeeded", ""};
        case ERunOutcome::NoRecordForProduct:
            return {kExitUsage, "no_image_for_model",
                    NoFirmwareMessage(options.file, dialog.ProductId())};
        case ERunOutcome::PackageUnreadable:
        case ERunOutcome::ChooserCancelled:
            return {kExitUsage, "package_unreadable", "the package could not be read."};
        case ERunOutcome::NotRecognized:
            return {kExitUsage, "not_recognized",
                    "the package's image for this gamepad is not usable (empty, cut short or for "
                    "another model). Get a complete package and try again."};
        case ERunOutcome::ConfirmationCancelled:
            return {kExitCancelled, "cancelled",
                    interrupted ? "cancelled; nothing was sent to the gamepad."
                                : "not confirmed; nothing was sent to the gamepad."};
        case ERunOutcome::ProductNotSupported:
            return {kExitDevice, "model_not_supported",
                    "the connected gamepad (model " + ProductText(dialog.ProductId()) +
                        ") is not a model this updater supports; nothing was sent."};
        case ERunOutcome::BeginFailed:
            return {kExitDevice, "begin_failed",
                    "the gamepad did not accept the start of the update. Reconnect it in update "
                    "mode and try again."};
        case ERunOutcome::TransferFailed:
            return {kExitDevice, "transfer_failed", "the update did not complete." + again};
        case ERunOutcome::FinishFailed:
            return {kExitDevice, "finish_failed",
                    "the gamepad did not confirm the end of the update." + again};
        case ERunOutcome::NotIdentified:
            return {kExitDevice, "not_answering", "the gamepad did not answer; nothing was sent."};
        case ERunOutcome::GamepadGone:
            return {kExitDevice, "gone", "the gamepad left; nothing was sent."};
        case ERunOutcome::NotAPackage:
        case ERunOutcome::NotARegularFile:
            return {kExitUsage, "not_a_package", options.file + " is not a firmware package."};
        case ERunOutcome::PackageCutShort:
            return {kExitUsage, "package_cut_short",
                    "the package could not be read to the end of the image." + again};
        case ERunOutcome::Stopped:
            return {kExitDevice, "stopped",
                    "the update was stopped before it was complete." + again};
        case ERunOutcome::None:
            break;
    }
    return {kExitDevice, "not_started", "the gamepad could not be opened for the update."};
}

// Why a package cannot even be opened, found before the gamepad is touched; empty when it can.
std::string UnreadableReason(const CCliOptions& options) {
    CPackageFile file;
    errno = 0;
    if (file.Open(options.file)) {
        return {};
    }
    const std::string reason = errno ? std::strerror(errno) : "it is a directory";
    return "cannot read the package " + options.file + ": " + reason + ".";
}

}  // namespace

int RunFlash(const CCliOptions& options, const CConsoleOutput& output) {
    if (!options.yes && (output.Json() || ::isatty(STDIN_FILENO) != 1)) {
        return Conclude(output, {kExitUsage, "usage",
                                 output.Json() ? "--json asks no questions: add --yes to confirm "
                                                 "the update in advance."
                                               : "there is no terminal to ask for confirmation: "
                                                 "add --yes to confirm the update in advance."});
    }
    if (const std::string unreadable = UnreadableReason(options); !unreadable.empty()) {
        return Conclude(output, {kExitUsage, "package_unreadable", unreadable});
    }
    CDeviceSession session(options, output);
    const int connected = session.Connect();
    if (connected != kExitOk) {  // the session has said why
        const char* name = connected == kExitDevice      ? "not_found"
                           : connected == kExitCancelled ? "cancelled"
                                                         : "usage";
        return Conclude(output, {connected, name, ""});
    }
    CUpdateDlg& dialog = session.dialog();
    CConsoleView& view = session.view();
    const DeviceInfo& info = dialog.LastDeviceInfo();
    output.Say("Gamepad " + ProductText(info.productId) + " with firmware " +
               VersionText(info.version & 0xFFFF, info.beta) + " at " + dialog.Hid().DevicePath());
    view.SetPackage(options.file);
    view.SetAssumeYes(options.yes);

    // The worker inherits this mask, so that Ctrl-C always reaches the main thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    dialog.OnUsbUpdate();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);

    while (dialog.IsRunActive()) {
        session.loop().RunFor(100);
    }
    const COutcomeReport report =
        Describe(dialog.LastRunOutcome(), dialog, options, session.Interrupted());
    if (report.exitCode == kExitOk) {
        output.Say("The gamepad restarts with firmware " +
                   VersionText(dialog.Context().header.version, dialog.Context().header.beta) +
                   ".");
    }
    return Conclude(output, report);
}
