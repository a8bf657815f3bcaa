#include "RunReport.h"

#include "package/PackageListing.h"
#include "update/OutcomeText.h"

namespace {

struct CExitRow {
    ERunOutcome outcome;
    int exitCode;
};

// The exit code of each outcome; its name and message come from the table every front end
// shares (update/OutcomeText.h).
const CExitRow kExitCodes[] = {
    {ERunOutcome::Succeeded, kExitOk},
    {ERunOutcome::NoRecordForProduct, kExitUsage},
    {ERunOutcome::PackageUnreadable, kExitUsage},
    {ERunOutcome::ChooserCancelled, kExitUsage},
    {ERunOutcome::NotRecognized, kExitUsage},
    {ERunOutcome::ImageRefused, kExitDevice},
    {ERunOutcome::PackageChanged, kExitUsage},
    {ERunOutcome::ConfirmationCancelled, kExitCancelled},
    {ERunOutcome::ProductNotSupported, kExitDevice},
    {ERunOutcome::BeginFailed, kExitDevice},
    {ERunOutcome::TransferFailed, kExitDevice},
    {ERunOutcome::FinishFailed, kExitDevice},
    {ERunOutcome::Stopped, kExitDevice},
    {ERunOutcome::NotIdentified, kExitDevice},
    {ERunOutcome::GamepadGone, kExitDevice},
    {ERunOutcome::NotAPackage, kExitUsage},
    {ERunOutcome::NotARegularFile, kExitUsage},
    {ERunOutcome::PackageCutShort, kExitUsage},
    {ERunOutcome::GamepadBusy, kExitBusy},
    {ERunOutcome::None, kExitDevice},
};

COutcomeReport Report(ERunOutcome outcome, const CRunFacts& facts) {
    COutcomeDetails details;
    details.productId = facts.productId;
    details.imageProblem = facts.context.imageProblem;
    COutcomeReport report{kExitDevice, OutcomeName(outcome), OutcomeMessage(outcome, details)};
    for (const CExitRow& row : kExitCodes) {
        if (row.outcome == outcome) {
            report.exitCode = row.exitCode;
        }
    }
    // The status the gamepad refused with is in the box the run showed.
    if (outcome == ERunOutcome::ImageRefused && !facts.lastBoxText.empty()) {
        report.message = facts.lastBoxText;
    }
    return report;
}

// What the outcome alone cannot tell: a file that is no package at all.
COutcomeReport Refined(const CRunFacts& facts, const COutcomeReport& report) {
    if (facts.outcome == ERunOutcome::NoRecordForProduct &&
        !IsFirmwarePackage(ListFirmwareRecords(facts.packagePath))) {
        return Report(ERunOutcome::NotAPackage, facts);
    }
    return report;
}

}  // namespace

COutcomeReport DescribeRun(const CRunFacts& facts) {
    return Refined(facts, Report(facts.outcome, facts));
}
