#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "device/GamepadIdentity.h"
#include "history/FlatJson.h"

// One update run as the history recorded it: the line written when its transfer began, the
// one written when it ended and the one written once the gamepad was checked after its
// restart; each may be missing (a run cut short has no end).
struct CHistoryRun {
    std::string runId;
    CFlatJson begin;
    CFlatJson end;
    CFlatJson verified;
    bool hasBegin = false;
    bool hasEnd = false;
    bool hasVerified = false;

    // The outcome's name from the end line; empty without one.
    std::string Outcome() const { return JsonText(end, "outcome"); }
    // A transfer that began and has no end line, or ended without success: the gamepad may be
    // left without working firmware.
    bool IsIncomplete() const { return hasBegin && (!hasEnd || Outcome() != "succeeded"); }
};

// The runs in `text` (the history's lines, oldest first), grouped by run id, newest first (by
// where each run's first line is). Lines that are not a flat JSON object, that lack a run id
// or an event the history writes are passed over, a torn last line among them.
std::vector<CHistoryRun> GroupHistoryRuns(std::string_view text);

// False when `text` holds bytes other than blanks of which no line is an update record (random
// bytes, another program's file); true for an empty text.
bool HoldsHistoryRecords(std::string_view text);

// The gamepad that a begin line names: its serial, location and path as recorded (a field
// that an older version did not write reads as unknown).
CGamepadIdentity RecordedIdentity(const CFlatJson& begin);

// The newest run of `gamepad` (IsSameGamepad with the run's recorded identity); null when the
// history has none.
const CHistoryRun* NewestRunOf(const std::vector<CHistoryRun>& runs,
                               const CGamepadIdentity& gamepad);
