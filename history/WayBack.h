#pragma once

#include <optional>
#include <string>
#include <vector>

#include "history/HistoryRuns.h"

// The way back after an update that did not complete: the gamepad's newest record in the
// history is a transfer that began and never ended, or ended without success.

// Whether the package of that record is still there as it was sent.
enum class ERecordedPackage {
    Same,     // the file at the recorded path has the recorded SHA-256
    Changed,  // it is there with other content (or the record has no digest)
    Missing,  // nothing can be read at the recorded path
};

// How the package at the recorded path is compared with the record.
enum class EPackageCheck {
    Stamp,   // its size and last-write time: nothing is read, for a look on each arrival
    Digest,  // its SHA-256, read whole: before it is sent again
};

struct CIncompleteUpdate {
    CHistoryRun run;
    std::string package;  // the recorded path
    ERecordedPackage packageState = ERecordedPackage::Missing;
};

// The gamepad's last update when it did not complete (its newest run, NewestRunOf), its
// package checked as `check` says; nothing when that run completed or there is none.
std::optional<CIncompleteUpdate> FindIncompleteUpdate(const std::vector<CHistoryRun>& runs,
                                                      const CGamepadIdentity& gamepad,
                                                      EPackageCheck check);

// The file at the recorded path against the recorded size and SHA-256 (Digest), or the
// recorded size and last-write time (Stamp; a record without them is Changed).
ERecordedPackage CheckRecordedPackage(const CHistoryRun& run, EPackageCheck check);

// The folder that holds `path` (up to its last separator); empty when it names none.
std::string FolderOf(const std::string& path);
