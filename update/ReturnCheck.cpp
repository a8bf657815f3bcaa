/*
 * Compares what a gamepad reports after its restart with the image it was sent. It keeps the
 * reported version, beta and revision for the caller.
 */
#include "update/ReturnCheck.h"

CReturnCheck JudgeReturn(const DeviceInfo& reported, const FirmwareHeader& image) {
    CReturnCheck check;
    check.versionReported = reported.version & 0xFFFF;
    check.betaReported = reported.beta;
    check.revisionReported = reported.revision;
    // Identification reports the beta's low byte only.
    const bool same =
        check.versionReported == image.version && check.betaReported == (image.beta & 0xFFu);
    check.result = same ? EReturn::Verified : EReturn::OtherVersion;
    return check;
}
