#include "history/HistoryRuns.h"

#include <algorithm>
#include <map>

std::vector<CHistoryRun> GroupHistoryRuns(std::string_view text) {
    std::vector<CHistoryRun> runs;  // oldest first while grouping
    std::map<std::string, size_t> byId;
    size_t at = 0;
    while (at < text.size()) {
        const size_t lineEnd = std::min(text.find('\n', at), text.size());
        const std::optional<CFlatJson> line = ParseFlatJson(text.substr(at, lineEnd - at));
        at = lineEnd + 1;
        const std::string id = line ? JsonText(*line, "run") : std::string{};
        const std::string event = line ? JsonText(*line, "event") : std::string{};
        if (id.empty() || (event != "begin" && event != "end" && event != "verified")) {
            continue;
        }
        auto [found, added] = byId.emplace(id, runs.size());
        if (added) {
            runs.push_back({});
            runs.back().runId = id;
        }
        CHistoryRun& run = runs[found->second];
        if (event == "begin") {
            run.begin = *line;
            run.hasBegin = true;
        } else if (event == "end") {
            run.end = *line;
            run.hasEnd = true;
        } else {
            run.verified = *line;
            run.hasVerified = true;
        }
    }
    std::reverse(runs.begin(), runs.end());
    return runs;
}

CGamepadIdentity RecordedIdentity(const CFlatJson& begin) {
    return {JsonText(begin, "serial"), JsonText(begin, "location"), JsonText(begin, "path")};
}

const CHistoryRun* NewestRunOf(const std::vector<CHistoryRun>& runs,
                               const CGamepadIdentity& gamepad) {
    for (const CHistoryRun& run : runs) {
        if (run.hasBegin && IsSameGamepad(RecordedIdentity(run.begin), gamepad)) {
            return &run;
        }
    }
    return nullptr;
}
