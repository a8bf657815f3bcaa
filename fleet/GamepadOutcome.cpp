/*
 * Turns how a run or a probe ended into one gamepad's outcome, weighs outcomes by class, and picks
 * the outcome that decides a fleet's end. OutcomeOfRun and UnidentifiedOutcome produce a
 * CGamepadOutcome. ClassOf maps it to an EOutcomeClass, looking run endings up in kRunClasses, and
 * WorstOf keeps the highest class. LeftAlone and NeedsAnotherTry sort outcomes for a later
 * attempt, and NeedsAnotherTry relies on LeftAlone.
 */
#include "fleet/GamepadOutcome.h"

namespace {

struct CClassRow {
    ERunOutcome outcome;
    EOutcomeClass weight;
};

// The class of each run's end; None (no run ended) weighs as a gamepad problem.
constexpr CClassRow kRunClasses[] = {
    {ERunOutcome::Succeeded, EOutcomeClass::Ok},
    {ERunOutcome::NoRecordForProduct, EOutcomeClass::Package},
    {ERunOutcome::PackageUnreadable, EOutcomeClass::Package},
    {ERunOutcome::ChooserCancelled, EOutcomeClass::Package},
    {ERunOutcome::NotRecognized, EOutcomeClass::Package},
    {ERunOutcome::PackageChanged, EOutcomeClass::Package},
    {ERunOutcome::NotAPackage, EOutcomeClass::Package},
    {ERunOutcome::NotARegularFile, EOutcomeClass::Package},
    {ERunOutcome::PackageCutShort, EOutcomeClass::Package},
    {ERunOutcome::ConfirmationCancelled, EOutcomeClass::Cancelled},
    {ERunOutcome::GamepadBusy, EOutcomeClass::Busy},
    {ERunOutcome::OlderImage, EOutcomeClass::Package},
    {ERunOutcome::AlreadyCurrent, EOutcomeClass::Package},
    {ERunOutcome::BadSignature, EOutcomeClass::Package},
    {ERunOutcome::NotSigned, EOutcomeClass::Package},
    {ERunOutcome::UntrustedSignature, EOutcomeClass::Package},
    {ERunOutcome::NotApproved, EOutcomeClass::Package},
    {ERunOutcome::BlockedPackage, EOutcomeClass::Package},
    {ERunOutcome::PolicyUnusable, EOutcomeClass::Package},
};

}  // namespace

// A success yields the default outcome, which is Updated with run None. GamepadChanged becomes
// Changed and does not keep the run. Any other ending becomes RunEnded carrying the run:
// GamepadBusy gives {RunEnded, GamepadBusy}.
CGamepadOutcome OutcomeOfRun(ERunOutcome run) {
    if (run == ERunOutcome::Succeeded) {
        return {};
    }
    if (run == ERunOutcome::GamepadChanged) {
        return {EGamepadOutcome::Changed};
    }
    return {EGamepadOutcome::RunEnded, run};
}

// The order decides between causes: a busy open wins over a denial, and a denial over silence.
// Only then does it search again. A connected link whose new search finds exactly one device is
// present but silent; anything else counts as Gone.
EGamepadOutcome UnidentifiedOutcome(CHid& hid) {
    if (hid.LastOpenError() == EHidOpenError::Busy) {
        return EGamepadOutcome::Busy;
    }
    if (hid.DeniedAtLastSearch() || hid.LastOpenError() == EHidOpenError::AccessDenied) {
        return EGamepadOutcome::AccessDenied;
    }
    if (hid.IsConnected() && hid.FindDevice() == 1) {
        return EGamepadOutcome::NotAnswering;
    }
    return EGamepadOutcome::Gone;
}

// Searches the table in order; any run it does not list falls to Gamepad. For example, OlderImage
// gives Package, while ProductNotSupported, GamepadChanged and None give Gamepad.
EOutcomeClass ClassOf(ERunOutcome run) {
    for (const CClassRow& row : kRunClasses) {
        if (row.outcome == run) {
            return row.weight;
        }
    }
    return EOutcomeClass::Gamepad;
}

// NotNewer, Refused and RunEnded take the class of their run, so Refused with BadSignature weighs
// as Package. Kinds not named here, such as Gone, ModelNotSupported, Changed and OtherVersion,
// weigh as Gamepad.
EOutcomeClass ClassOf(const CGamepadOutcome& outcome) {
    switch (outcome.kind) {
        case EGamepadOutcome::Updated:
            return EOutcomeClass::Ok;
        case EGamepadOutcome::Busy:
            return EOutcomeClass::Busy;
        case EGamepadOutcome::NoImageForModel:
            return EOutcomeClass::Package;
        case EGamepadOutcome::NotNewer:  // refused as older or as its own: nothing sent
        case EGamepadOutcome::Refused:
        case EGamepadOutcome::RunEnded:
            return ClassOf(outcome.run);
        default:
            return EOutcomeClass::Gamepad;
    }
}

// Starts from Updated (Ok) and replaces only on a strictly higher class, so the first of equal
// classes stays. For {Gone, NotAnswering, Busy}: Gone (1) replaces Updated, NotAnswering (1) does
// not, and Busy (4) wins. An empty list gives Updated.
CGamepadOutcome WorstOf(const std::vector<CGamepadOutcome>& outcomes) {
    CGamepadOutcome worst;
    for (const CGamepadOutcome& outcome : outcomes) {
        if (ClassOf(outcome) > ClassOf(worst)) {
            worst = outcome;
        }
    }
    return worst;
}

bool NeedsAnotherTry(const CGamepadOutcome& outcome) {
    // An unusable image, or a package its signature or the policy refuses: the same again.
    const ERunOutcome run = outcome.run;
    const bool refused = run == ERunOutcome::BadSignature || run == ERunOutcome::NotSigned ||
                         run == ERunOutcome::UntrustedSignature ||
                         run == ERunOutcome::NotApproved || run == ERunOutcome::BlockedPackage ||
                         run == ERunOutcome::PolicyUnusable;
    // Refused counts whatever its run is; RunEnded counts only for NotRecognized or a refusal.
    // {RunEnded, GamepadBusy} is therefore neither unusable nor left alone, and deserves another
    // try.
    const bool unusable = outcome.kind == EGamepadOutcome::Refused ||
                          (outcome.kind == EGamepadOutcome::RunEnded &&
                           (run == ERunOutcome::NotRecognized || refused));
    return !outcome.Succeeded() && !LeftAlone(outcome) && !unusable;
}

// The plan's skips and NotNewer always count as left alone; a RunEnded counts only for the two
// endings below.
bool LeftAlone(const CGamepadOutcome& outcome) {
    switch (outcome.kind) {
        case EGamepadOutcome::ModelNotSupported:
        case EGamepadOutcome::NoImageForModel:
        case EGamepadOutcome::NotNewer:
            return true;
        case EGamepadOutcome::RunEnded:  // the run found the same when it looked again
            return outcome.run == ERunOutcome::ProductNotSupported ||
                   outcome.run == ERunOutcome::NoRecordForProduct;
        default:
            return false;
    }
}
