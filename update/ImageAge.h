#pragma once

#include <cstdint>

#include "package/FirmwarePackage.h"
#include "update/RunOutcome.h"
#include "update/RunRequest.h"

// How an image compares with the firmware that the gamepad reported.
enum class EImageAge {
    Newer,
    Same,  // the same version and the same beta number
    Older,
};

// `deviceVersion` is packed as identification reports it: the version in hundredths in the
// low 16 bits, the beta number above. A higher version is newer; at the same version the
// release is newer than any of its betas, and a beta with a higher number newer than one with
// a lower.
EImageAge JudgeImageAge(const FirmwareHeader& image, uint32_t deviceVersion);

// The outcome that refuses an image of `age` for `request`: OlderImage, AlreadyCurrent, or None
// when it may be confirmed and sent.
ERunOutcome RefusalFor(EImageAge age, const CRunRequest& request);
