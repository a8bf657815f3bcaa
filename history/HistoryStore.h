#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "history/HistoryRuns.h"

// The update history on disk: history.jsonl in one folder, a JSON object a line, with the older
// lines in history.jsonl.1 once it passes kRotateBytes. Nothing here ever fails or holds up an
// update: a history that cannot be written gives one warning per process and is passed over.
//
// Threads: any; two processes may append at once (each line is one append, and the size check,
// the rotation and the append happen under a lock between them, waited for at most
// kLockWaitMs; without it the line is appended all the same).
class CHistoryStore {
public:
    static constexpr int64_t kRotateBytes = 1 << 20;
    static constexpr int kLockWaitMs = 500;

    explicit CHistoryStore(std::string folder);

    // This user's history (UserHistoryFolder), or null when KESTRIX_NO_HISTORY is 1 or the
    // environment names no home.
    static std::unique_ptr<CHistoryStore> ForThisUser();

    const std::string& Folder() const { return m_folder; }
    std::string FilePath() const;

    // Appends `line` (one JSON object, no line end). False, after the warning, when it could
    // not be written.
    bool Append(const std::string& line);
    // Every run recorded, newest first (an unreadable history has none).
    std::vector<CHistoryRun> ReadRuns() const;

private:
    void Warn(const std::string& reason);
    std::string InFolder(const char* name) const;
    std::string m_folder;
};

// Where the one warning goes (standard error when none is set): the front ends' choice.
// Set before the first append.
void SetHistoryWarningSink(std::function<void(const std::string&)> sink);
