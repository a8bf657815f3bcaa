/*
 * Reads the history text line by line and keeps only lines that have a run id and a begin, end or
 * verified event. It groups them by run id into runs listed newest first, from which the newest
 * run of a given gamepad can be found.
 */
#include "history/HistoryRuns.h"

#include <algorithm>
#include <map>

namespace {

// The history line in `line`: its run id and event; false for any other line.
bool IsRecordLine(const std::optional<CFlatJson>& line, std::string& id, std::string& event) {
    id = line ? JsonText(*line, "run") : std::string{};
    event = line ? JsonText(*line, "event") : std::string{};
    return !id.empty() && (event == "begin" || event == "end" || event == "verified");
}

}  // namespace

bool HoldsHistoryRecords(std::string_view text) {
    // Blank or empty text is accepted; otherwise one record line anywhere is enough.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return true;
    }
    size_t at = 0;
    std::string id;
    std::string event;
    while (at < text.size()) {
        const size_t lineEnd = std::min(text.find('\n', at), text.size());
        if (IsRecordLine(ParseFlatJson(text.substr(at, lineEnd - at)), id, event)) {
            return true;
        }
        at = lineEnd + 1;
    }
    return false;
}

std::vector<CHistoryRun> GroupHistoryRuns(std::string_view text) {
    std::vector<CHistoryRun> runs;  // oldest first while grouping
    std::map<std::string, size_t> byId;
    size_t at = 0;
    while (at < text.size()) {
        const size_t lineEnd = std::min(text.find('\n', at), text.size());
        const std::optional<CFlatJson> line = ParseFlatJson(text.substr(at, lineEnd - at));
        at = lineEnd + 1;
        std::string id;
        std::string event;
        if (!IsRecordLine(line, id, event)) {
            continue;
        }
        // A run takes its place at the first line bearing its id. A later line with the same event
        // replaces the earlier one, and a run may lack its begin.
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
    // Reversed so the run first seen last comes first.
    std::reverse(runs.begin(), runs.end());
    return runs;
}

CGamepadIdentity RecordedIdentity(const CFlatJson& begin) {
    return {JsonText(begin, "serial"), JsonText(begin, "location"), JsonText(begin, "path")};
}

const CHistoryRun* NewestRunOf(const std::vector<CHistoryRun>& runs,
                               const CGamepadIdentity& gamepad) {
    for (const CHistoryRun& run : runs) {
        // Runs without a begin line carry no identity and are passed over; the first match is the
        // newest.
        if (run.hasBegin && IsSameGamepad(RecordedIdentity(run.begin), gamepad)) {
            return &run;
        }
    }
    return nullptr;
}
