/*
 * Turns run outcomes into a stable script name and a message in the user's language. One table
 * pairs each outcome with its name and text id, and RowOf scans it in order. OutcomeMessage loads
 * that text and fills its model, status, image, current, setting, where and reason placeholders
 * from the details. NotRecognized, and OlderImage when a policy setting is named, take their text
 * outside the table.
 */
#include "update/OutcomeText.h"

#include <cstdio>

#include "update/ImageProblemText.h"
#include "update/TextTable.h"
#include "update/VersionText.h"

namespace {

// One row of the outcome table: the outcome, its script name and its text-table id.
struct COutcomeRow {
    ERunOutcome outcome;
    const char* name;
    int text;  // 0: none of its own (said below)
};

// The one place where an outcome becomes words.
const COutcomeRow kOutcomes[] = {
    {ERunOutcome::Succeeded, "succeeded", 0},
    {ERunOutcome::NotIdentified, "not_answering", kTextGamepadNotAnswering},
    {ERunOutcome::GamepadGone, "gamepad_gone", kTextGamepadGone},
    {ERunOutcome::GamepadChanged, "gamepad_changed", kTextGamepadChanged},
    {ERunOutcome::ChooserCancelled, "package_unreadable", kTextPackageUnreadable},
    {ERunOutcome::NoRecordForProduct, "no_image_for_model", kTextNoFirmwareForModel},
    {ERunOutcome::PackageUnreadable, "package_unreadable", kTextPackageUnreadable},
    {ERunOutcome::NotAPackage, "not_a_package", kTextNotAPackage},
    {ERunOutcome::NotARegularFile, "package_unreadable", kTextNotARegularFile},
    {ERunOutcome::NotRecognized, "not_recognized", 0},
    {ERunOutcome::ConfirmationCancelled, "cancelled", kTextNotConfirmed},
    {ERunOutcome::ProductNotSupported, "model_not_supported", kTextModelNotSupported},
    // The begin was sent: the gamepad may have erased its firmware.
    {ERunOutcome::BeginFailed, "begin_failed", kTextUpdateIncomplete},
    {ERunOutcome::TransferFailed, "transfer_failed", kTextUpdateIncomplete},
    {ERunOutcome::PackageCutShort, "package_cut_short", kTextPackageCutShort},
    {ERunOutcome::FinishFailed, "finish_failed", kTextUpdateIncomplete},
    {ERunOutcome::Stopped, "stopped", kTextUpdateStopped},
    {ERunOutcome::ImageRefused, "image_refused", kTextImageRefused},
    {ERunOutcome::BeginStayedBusy, "stayed_busy", kTextBeginStayedBusy},
    {ERunOutcome::PackageChanged, "package_changed", kTextPackageChanged},
    {ERunOutcome::GamepadBusy, "gamepad_busy", kTextGamepadBusy},
    {ERunOutcome::OlderImage, "older_image", kTextOlderImageRefused},
    {ERunOutcome::AlreadyCurrent, "already_current", kTextAlreadyCurrentRefused},
    {ERunOutcome::BadSignature, "bad_signature", kTextBadSignature},
    {ERunOutcome::NotSigned, "not_signed", kTextPolicyNotSigned},
    {ERunOutcome::UntrustedSignature, "untrusted_signature", kTextPolicyUntrusted},
    {ERunOutcome::NotApproved, "not_approved", kTextPolicyNotApproved},
    {ERunOutcome::BlockedPackage, "blocked_package", kTextPolicyBlocked},
    {ERunOutcome::PolicyUnusable, "policy_unusable", kTextPolicyBroken},
    {ERunOutcome::None, "not_started", kTextNotStarted},
};

// A linear search in table order, so with duplicate outcomes the first row would win.
const COutcomeRow& RowOf(ERunOutcome outcome) {
    for (const COutcomeRow& row : kOutcomes) {
        if (row.outcome == outcome) {
            return row;
        }
    }
    // An outcome missing from the table falls back to the last row, so the None row
    // ("not_started") has to stay last.
    return kOutcomes[sizeof kOutcomes / sizeof kOutcomes[0] - 1];
}

}  // namespace

// Builds "{name}" and replaces only its first occurrence. For example, name "model" with value
// "0x0001" turns "for {model}" into "for 0x0001".
std::string WithPlaceholder(std::string text, const std::string& name, const std::string& value) {
    const std::string placeholder = "{" + name + "}";
    if (const size_t at = text.find(placeholder); at != std::string::npos) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

const char* OutcomeName(ERunOutcome outcome) {
    return RowOf(outcome).name;
}

std::string OutcomeMessage(ERunOutcome outcome, const COutcomeDetails& details) {
    // NotRecognized has no table text: its message is the image's own problem, or the other-model
    // text when the image had none.
    if (outcome == ERunOutcome::NotRecognized) {
        const std::string why = ImageProblemText(details.imageProblem);
        return why.empty() ? LoadText(kTextImageForOtherModel) : why;
    }
    // An older image that the administrator's policy refuses, not the request.
    const int text = outcome == ERunOutcome::OlderImage && !details.setting.empty()
                         ? kTextPolicyOlder
                         : RowOf(outcome).text;
    // Succeeded carries text 0, so a success gives an empty message.
    if (text == 0) {
        return {};
    }
    char model[16];
    // The model is printed as at least four upper-case hex digits, so product 0x1A2 gives
    // "0x01A2". Sixteen bytes hold any 32-bit value in this form.
    std::snprintf(model, sizeof model, "0x%04X", static_cast<unsigned>(details.productId));
    // Both version words are split as identification packs them. For example, 0x0002007B gives
    // version 123 with beta 2.
    const std::string image =
        VersionText(details.imageVersion & 0xFFFF, details.imageVersion >> 16);
    const std::string current =
        VersionText(details.deviceVersion & 0xFFFF, details.deviceVersion >> 16);
    // Every placeholder is filled whether or not the loaded text uses it. A text without that
    // placeholder passes through the call unchanged.
    std::string message = WithPlaceholder(LoadText(text), "model", model);
    message = WithPlaceholder(message, "status", std::to_string(details.refusalStatus));
    message = WithPlaceholder(WithPlaceholder(message, "image", image), "current", current);
    message = WithPlaceholder(WithPlaceholder(message, "setting", details.setting), "where",
                              details.where);
    return WithPlaceholder(message, "reason", details.reason);
}
