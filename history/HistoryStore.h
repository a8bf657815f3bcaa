#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "history/HistoryRuns.h"

// The update history on disk: history.jsonl in one folder, a JSON object a line, with the older
// lines in history.jsonl.1 once it passes kRotateBytes. What is kept stays bounded: the two
// files, each of at most kKeepBytes (a longer file is cut to its newest kRotateBytes when it is
// rotated), and a lookup reads at most the newest kKeepBytes of each, whatever their size.
// Nothing here ever fails or holds up an update: a history that cannot be written gives one
// warning per process and is passed over. The folder and its files are opened as
// CHistoryFolder says (no links, the owner's files only; root writes a user's as theirs).
//
// Threads: any; two processes may append at once (each line is one append, and the size check,
// the rotation and the append happen under a lock between them, waited for at most
// kLockWaitMs; without it the line is appended all the same).
class CHistoryStore {
public:
    static constexpr int64_t kRotateBytes = 1 << 20;
    static constexpr int64_t kKeepBytes = kRotateBytes + kRotateBytes / 4;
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
    // The runs recorded in what is kept, newest first. When the history cannot be read (a file
    // that is a link, a folder, another user's, or holds no update record at all), none, and
    // `unreadable` says why; empty when it could be read (a history not yet begun included).
    std::vector<CHistoryRun> ReadRuns(std::string* unreadable = nullptr) const;

private:
    void Warn(const std::string& reason);
    void NoteOwner(const std::string& user);
    std::string InFolder(const char* name) const;
    std::string m_folder;
};

// Where the one warning goes, and the one line saying that root writes the history as the
// user's whose home it is (standard error when none is set): the front ends' choice. Set
// before the first append.
void SetHistoryWarningSink(std::function<void(const std::string&)> sink);
