#pragma once

#include <vector>

#include "device/Hid.h"
#include "update/RunOutcome.h"

// How much an outcome weighs when several gamepads ended differently, numbered as the exit
// codes that the command line documents for them: the higher decides.
enum class EOutcomeClass : int {
    Ok = 0,
    Gamepad = 1,    // a gamepad did not answer, the update did not complete or was stopped
    Package = 2,    // the package has nothing usable for it
    Cancelled = 3,  // stopped or not confirmed before anything was sent
    Busy = 4,       // another program is updating it; nothing was sent
};

// What became of one gamepad of a fleet. Front ends give it a name and a text of their own.
enum class EGamepadOutcome {
    Updated,  // its run succeeded (and it came back with the image's version, if seen back)
    // Not identified, nothing sent:
    Busy,          // another program holds it
    AccessDenied,  // the system refused access
    NotAnswering,  // present but silent
    Gone,          // it left before it was identified
    // Skipped by the plan, nothing sent:
    ModelNotSupported,
    NoImageForModel,
    // Decided when its run ended:
    RunEnded,      // see `run` (never Succeeded)
    Changed,       // it answered otherwise than when the user confirmed: nothing sent
    NotNewer,      // the request does not allow its image (older, or its own): see `run`
    Refused,       // its package's signature or the administrator's policy: see `run`
    OtherVersion,  // it came back from its restart with another version: the image did not take
};

struct CGamepadOutcome {
    EGamepadOutcome kind = EGamepadOutcome::Updated;
    ERunOutcome run = ERunOutcome::None;  // how the run ended, for RunEnded; why, for NotNewer

    bool Succeeded() const { return kind == EGamepadOutcome::Updated; }
    bool operator==(const CGamepadOutcome&) const = default;
};

// The outcome of a run that ended as `run` (Updated for a success).
CGamepadOutcome OutcomeOfRun(ERunOutcome run);
// Why a link that was meant to reach one gamepad did not identify it: busy, denied, silent or
// gone (this searches again to tell a gamepad that left from one that stays silent).
EGamepadOutcome UnidentifiedOutcome(CHid& hid);

EOutcomeClass ClassOf(ERunOutcome run);
EOutcomeClass ClassOf(const CGamepadOutcome& outcome);
// The outcome that decides how a fleet ended: the one of the highest class, the first of
// those; Updated when there is none.
CGamepadOutcome WorstOf(const std::vector<CGamepadOutcome>& outcomes);
// True when trying the same gamepad again may succeed: not when it got nothing because there
// was nothing for it (its model, the package) nor when it was updated.
bool NeedsAnotherTry(const CGamepadOutcome& outcome);
// True when nothing was sent because there was nothing to send: its model is not supported,
// the package has no image for it, or its firmware is as new as the image.
bool LeftAlone(const CGamepadOutcome& outcome);
