#include "fleet/ReturnRecord.h"

#include <optional>

void RecordReturn(CHistoryStore* history, const CHistoryRecorder* recorder,
                  const CReturnCheck& check) {
    if (check.stopped || history == nullptr || recorder == nullptr ||
        recorder->LastRunId().empty()) {
        return;
    }
    std::optional<DeviceInfo> reported;
    if (check.result != EReturn::NotBack) {
        reported = DeviceInfo{};
        reported->version = check.versionReported;
        reported->beta = static_cast<uint8_t>(check.betaReported);
        reported->revision = check.revisionReported;
    }
    RecordVerified(*history, recorder->LastRunId(), reported);
}
