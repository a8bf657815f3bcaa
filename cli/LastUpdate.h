#pragma once

#include <optional>
#include <string>

#include "GamepadList.h"
#include "Json.h"
#include "history/HistoryStore.h"
#include "history/WayBack.h"

// What the update history says of a gamepad's last update, for info and flash --again.

// The gamepad's last update when it did not complete, its package checked as `check` says;
// nothing when it did, when the history has no record of the gamepad, or without a history.
std::optional<CIncompleteUpdate> IncompleteUpdateOf(CHistoryStore* history,
                                                    const CGamepadIdentity& gamepad,
                                                    EPackageCheck check);

// Why the history cannot be read, in the sentence info, history and the window say; empty
// when it can be read or there is none.
std::string HistoryUnreadableText(const CHistoryStore* history);

// info's view of a gamepad's last update: nothing while another program's update holds the
// gamepad (a begin without an end is that run, under way, not one cut short).
std::optional<CIncompleteUpdate> LastUpdateForInfo(CHistoryStore* history,
                                                   const CHidInterfaceInfo& gamepad,
                                                   const CGamepadEntry& entry);
// Whether another program's update held the gamepad when it was identified.
bool HeldByAnother(const CGamepadEntry& entry);

// How that update ended, in words: "it was cut short" or "it ended with transfer_failed".
std::string HowItEnded(const CIncompleteUpdate& incomplete);

// info's line for a gamepad whose last update did not complete.
std::string IncompleteUpdateLine(const CIncompleteUpdate& incomplete);
// info's JSON fields: "last_update_complete" (false, or true when nothing is known to be
// incomplete; null while another program updates the gamepad) and "last_update" (the run id,
// outcome and package; null when complete).
void AddLastUpdateFields(CJsonObject& object, const std::optional<CIncompleteUpdate>& incomplete,
                         bool heldByAnother);
