/*
 * Passes what a return check found to the run's history record.
 */
#include "fleet/ReturnRecord.h"

#include <optional>

void RecordReturn(CHistoryRecorder* recorder, const CReturnCheck& check) {
    if (check.stopped || recorder == nullptr) {
        return;
    }
    std::optional<DeviceInfo> reported;
    // NotBack records an empty value; otherwise the reported version, beta and revision.
    if (check.result != EReturn::NotBack) {
        reported = DeviceInfo{};
        reported->version = check.versionReported;
        reported->beta = static_cast<uint8_t>(check.betaReported);
        reported->revision = check.revisionReported;
    }
    recorder->RecordVerified(reported);
}
