#include "RunReport.h"

#include "CliTexts.h"
#include "Formatting.h"
#include "fleet/GamepadOutcome.h"
#include "package/PackageListing.h"
#include "update/OutcomeText.h"

namespace {

COutcomeReport Report(ERunOutcome outcome, const COutcomeDetails& details) {
    // The exit code is the outcome's class, by which the fleet weighs it too.
    COutcomeReport report{static_cast<int>(ClassOf(outcome)), OutcomeName(outcome),
                          OutcomeMessage(outcome, details)};
    // The option that sends it, unless the administrator's policy refused it.
    const bool byOption = details.setting.empty();
    if (byOption &&
        (outcome == ERunOutcome::OlderImage || outcome == ERunOutcome::AlreadyCurrent)) {
        report.message = Sentences(
            report.message, CliText(outcome == ERunOutcome::OlderImage ? kCliAllowOlderHint
                                                                       : kCliAllowReinstallHint));
    }
    return report;
}

COutcomeReport Report(ERunOutcome outcome, const CRunFacts& facts) {
    COutcomeDetails details;
    details.productId = facts.productId;
    details.imageProblem = facts.context.imageProblem;
    details.imageVersion = facts.context.header.VersionWord();
    details.deviceVersion = facts.context.judgedDeviceVersion;
    details.setting = facts.context.refusedBy;
    details.where = facts.context.refusedWhere;
    COutcomeReport report = Report(outcome, details);
    // The status the gamepad refused with is in the box the run showed.
    if ((outcome == ERunOutcome::ImageRefused || outcome == ERunOutcome::BeginStayedBusy) &&
        !facts.lastBoxText.empty()) {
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

COutcomeReport DescribeRefusal(ERunOutcome refusal, const FirmwareHeader& image,
                               uint32_t deviceVersion, const std::string& setting,
                               const std::string& where) {
    COutcomeDetails details;
    details.imageVersion = image.VersionWord();
    details.deviceVersion = deviceVersion;
    details.setting = setting;
    details.where = where;
    return Report(refusal, details);
}
