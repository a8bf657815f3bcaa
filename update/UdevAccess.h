#pragma once

#include <functional>
#include <string>

// Why a gamepad that is present may not be opened on Linux. Its hidraw node belongs to root;
// the udev rule 70-kestrix-gamepad.rules tags it "uaccess", which gives the user of the local
// session at the seat access while it is plugged in, and nobody else.

inline constexpr const char* kUdevRuleName = "70-kestrix-gamepad.rules";

struct CAccessFacts {
    bool ruleInstalled = false;  // the rule is in effect (found, and not masked)
    bool atSeat = false;         // this session is a local one at a seat, not one over SSH
};

// The facts of this system: the rule as udev looks it up under `root` ("" for the system's own
// folders: /etc, /run, /usr/lib, /lib, a file in an earlier one hiding one in a later one, an
// empty one or one linked to /dev/null masking the rule); the session from `environment`
// (XDG_SEAT set, none of SSH_CONNECTION, SSH_CLIENT, SSH_TTY set).
CAccessFacts ReadAccessFacts(const std::string& root = {},
                             const std::function<std::string(const char*)>& environment = {});

// The text index of the note for these facts: install the rule; use the session at the seat;
// close what holds the gamepad (or plug it in again after the rule came).
int AccessDeniedNoticeFor(const CAccessFacts& facts);
