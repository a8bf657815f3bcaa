#pragma once

#include <vector>

#include "DeviceSession.h"
#include "Json.h"
#include "Outcome.h"
#include "device/HidBackend.h"
#include "fleet/ReturnRecord.h"
#include "package/FirmwarePackage.h"
#include "update/ReturnCheck.h"

// A gamepad that was updated and told to restart, as the check afterwards looks for it.
struct CReturnExpectation {
    CHidInterfaceInfo listed;  // where it was before the restart
    FirmwareHeader image;      // what it was sent
};

// Waits up to `seconds` for the gamepads of `expected` to come back in update mode, side by
// side (one wait for all), and identifies each one that does with shared access, as `info`
// does; one that does not answer yet is asked again at the next look. A stop signal ends the
// wait at once: those not back then are NotBack and `stopped`. With `seconds` 0 nothing is
// waited for. One check per expectation, in their order.
std::vector<CReturnCheck> WaitForReturn(CDeviceSession& session,
                                        const std::vector<CReturnExpectation>& expected,
                                        double seconds);

// "verified" (true, false or null) and the version reported ("version_reported" and
// "beta_reported", null when not back), for a result line.
CJsonObject ReturnFields(const CReturnCheck& check);

// How the command ends after the check: a success unless the gamepad came back with another
// version than `image`'s ("other_version", exit 1, saying what it reports against what was
// sent).
COutcomeReport ReturnOutcome(const CReturnCheck& check, const FirmwareHeader& image);
// The line that tells a success how the check went: verified with the version reported, or
// not verified, and why.
std::string ReturnLine(const CReturnCheck& check);
