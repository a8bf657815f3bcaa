#include "RunReport.h"

#include <iterator>

#include "Formatting.h"
#include "PackageCheck.h"
#include "update/TextTable.h"

namespace {

const char* const kUnknownOutcome = "failed";
const char* const kStaysInUpdateMode =
    " The gamepad stays in update mode: run the update again before you use it.";

std::string NoImage(const CRunFacts& facts) {
    const std::string problem = ListFirmwareRecords(facts.packagePath).problem;
    return "the package holds no firmware for this gamepad model (" + ProductText(facts.productId) +
           ")" + (problem.empty() ? "" : ": " + problem) +
           ". Check that you downloaded the package for your gamepad.";
}

struct COutcomeRow {
    ERunOutcome outcome;
    int exitCode;
    const char* name;
    std::string (*message)(const CRunFacts& facts);
};

const COutcomeRow kRows[] = {
    {ERunOutcome::Succeeded, kExitOk, "succeeded", [](const CRunFacts&) { return std::string(); }},
    {ERunOutcome::NoRecordForProduct, kExitUsage, "no_image_for_model", NoImage},
    {ERunOutcome::PackageUnreadable, kExitUsage, "package_unreadable",
     [](const CRunFacts& f) {
         return "the package " + Printable(f.packagePath) + " could not be read.";
     }},
    {ERunOutcome::ChooserCancelled, kExitUsage, "package_unreadable",
     [](const CRunFacts& f) {
         return "the package " + Printable(f.packagePath) + " could not be read.";
     }},
    {ERunOutcome::NotRecognized, kExitUsage, "not_recognized",
     [](const CRunFacts& f) {
         const EImageProblem problem = f.context.imageProblem;
         return problem != EImageProblem::None
                    ? ImageNotUsable(problem).message
                    : std::string(
                          "the package's image for this gamepad is for another model. Get "
                          "the package made for your gamepad and try again.");
     }},
    {ERunOutcome::ImageRefused, kExitDevice, "image_refused",
     [](const CRunFacts& f) { return f.lastBoxText; }},
    {ERunOutcome::PackageChanged, kExitUsage, "package_changed",
     [](const CRunFacts&) { return LoadText(kTextPackageChanged); }},
    {ERunOutcome::ConfirmationCancelled, kExitCancelled, "cancelled",
     [](const CRunFacts& f) {
         return std::string(f.interrupted ? "cancelled; nothing was sent to the gamepad."
                                          : "not confirmed; nothing was sent to the gamepad.");
     }},
    {ERunOutcome::ProductNotSupported, kExitDevice, "model_not_supported",
     [](const CRunFacts& f) {
         return "the connected gamepad (model " + ProductText(f.productId) +
                ") is not a model this updater supports; nothing was sent.";
     }},
    {ERunOutcome::BeginFailed, kExitDevice, "begin_failed",
     [](const CRunFacts&) {
         return std::string(
             "the gamepad did not accept the start of the update. Reconnect it in update mode "
             "and try again.");
     }},
    {ERunOutcome::TransferFailed, kExitDevice, "transfer_failed",
     [](const CRunFacts&) {
         return "the update did not complete." + std::string(kStaysInUpdateMode);
     }},
    {ERunOutcome::FinishFailed, kExitDevice, "finish_failed",
     [](const CRunFacts&) {
         return "the gamepad did not confirm the end of the update." +
                std::string(kStaysInUpdateMode);
     }},
    {ERunOutcome::Stopped, kExitDevice, "stopped",
     [](const CRunFacts&) {
         return "the update was stopped before it was complete." + std::string(kStaysInUpdateMode);
     }},
    {ERunOutcome::NotIdentified, kExitDevice, "not_answering",
     [](const CRunFacts&) {
         return std::string(
             "the gamepad does not answer. Unplug it, check that the mode switch is on 'D', plug "
             "it in again and retry; nothing was sent.");
     }},
    {ERunOutcome::GamepadGone, kExitDevice, "gamepad_gone",
     [](const CRunFacts&) { return LoadText(kTextGamepadGone); }},
    {ERunOutcome::NotAPackage, kExitUsage, "not_a_package",
     [](const CRunFacts& f) {
         return NotAPackage(f.packagePath, ListFirmwareRecords(f.packagePath)).message;
     }},
    {ERunOutcome::NotARegularFile, kExitUsage, "package_unreadable",
     [](const CRunFacts& f) { return PackageOpenProblem(f.packagePath); }},
    {ERunOutcome::PackageCutShort, kExitUsage, "package_cut_short",
     [](const CRunFacts& f) {
         const std::string cut = CheckPackageStillWhole(f.context).message;
         return cut.empty() ? "the package could not be read to the end of the image." +
                                  std::string(kStaysInUpdateMode)
                            : cut;
     }},
    {ERunOutcome::GamepadBusy, kExitBusy, "gamepad_busy",
     [](const CRunFacts&) {
         return std::string(
             "another program is updating this gamepad; nothing was sent to it. Wait until that "
             "update has ended, then try again.");
     }},
    {ERunOutcome::None, kExitDevice, "not_started",
     [](const CRunFacts&) {
         return std::string("the gamepad could not be opened for the update.");
     }},
};

// What the table alone cannot tell: a file that is no package at all. (A package cut short
// under a transfer no longer matters: the image was read whole before the begin.)
COutcomeReport Refined(const CRunFacts& facts, const COutcomeReport& report) {
    if (facts.outcome == ERunOutcome::NoRecordForProduct) {
        const CPackageListing listing = ListFirmwareRecords(facts.packagePath);
        return !IsFirmwarePackage(listing) ? NotAPackage(facts.packagePath, listing) : report;
    }
    return report;
}

}  // namespace

COutcomeReport DescribeRun(const CRunFacts& facts) {
    for (const COutcomeRow& row : kRows) {
        if (row.outcome == facts.outcome) {
            return Refined(facts, {row.exitCode, row.name, row.message(facts)});
        }
    }
    const std::string text =
        facts.lastBoxText.empty() ? "the update did not complete." : facts.lastBoxText;
    return Refined(facts, {kExitDevice, kUnknownOutcome, text});
}
