#pragma once

#include "update/UpdatePolicy.h"

// What the one who asks for a run allows beside a newer image, and the administrator's policy
// that holds for every run. The window allows both and asks the user (an older image with
// Cancel as the default); the command line refuses each unless its option is given. A refused
// package ends the run before its confirmation, with nothing sent.
struct CRunRequest {
    bool allowOlder = true;
    bool allowReinstall = true;
    // Outlives the runs; nullptr: no policy and no trusted keys (every signature is untrusted).
    const CUpdatePolicy* policy = nullptr;
};
