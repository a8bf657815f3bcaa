/*
 * Keeps the update history as lines appended to a file in one folder, rotated into a second file,
 * and reads the newest part of both back as runs. Append and ReadRuns each open the folder afresh
 * through CHistoryFolder. Append works under a cross-process lock file when it can get one.
 * Failures reach the user through Warn at most once per process, via the sink from
 * SetHistoryWarningSink or standard error. Process-wide atomics hold the warning and the owner
 * note to one each, whichever store instance gets there first.
 */
#include "history/HistoryStore.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "history/HistoryFile.h"
#include "history/HistoryReasons.h"
#include "update/OutcomeText.h"
#include "update/TextTable.h"

namespace {

// Set by the first Warn in the process; exchange makes every later call, from any thread or store,
// return without a second warning.
std::atomic<bool> g_bHistoryWarned{false};
std::atomic<bool> g_bOwnerNoted{false};
// Empty until SetHistoryWarningSink is called; Say then falls back to standard error.
std::function<void(const std::string&)> g_historyWarningSink;

constexpr const char* kFileName = "history.jsonl";
constexpr const char* kOlderName = "history.jsonl.1";
constexpr const char* kLockName = "history.lock";

void Say(const std::string& text) {
    if (g_historyWarningSink) {
        g_historyWarningSink(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

}  // namespace

void SetHistoryWarningSink(std::function<void(const std::string&)> sink) {
    g_historyWarningSink = std::move(sink);
}

CHistoryStore::CHistoryStore(std::string folder) : m_folder(std::move(folder)) {}

std::unique_ptr<CHistoryStore> CHistoryStore::ForThisUser() {
    // Only the exact value "1" turns the history off; "0", "true" or an empty value leave it on.
    const char* off = std::getenv("KESTRIX_NO_HISTORY");
    if (off != nullptr && std::strcmp(off, "1") == 0) {
        return nullptr;
    }
    std::string folder = UserHistoryFolder();
    if (folder.empty()) {
        return nullptr;
    }
    return std::make_unique<CHistoryStore>(std::move(folder));
}

std::string CHistoryStore::FilePath() const {
    return InFolder(kFileName);
}

// A Windows folder's name keeps its backslashes; both systems take the one it uses.
std::string CHistoryStore::InFolder(const char* name) const {
    // Backslashes are used only when the folder has some and no slash: "C:\Users\a" gives
    // "C:\Users\a\history.jsonl", while "/home/a" or a mixed name takes "/".
    const bool backslashes =
        m_folder.find('\\') != std::string::npos && m_folder.find('/') == std::string::npos;
    return m_folder + (backslashes ? "\\" : "/") + name;
}

void CHistoryStore::Warn(const std::string& reason) {
    if (g_bHistoryWarned.exchange(true)) {
        return;
    }
    Say(WithPlaceholder(LoadText(kTextHistoryUnwritable), "reason", reason));
}

void CHistoryStore::NoteOwner(const std::string& user) {
    // An empty user name notes nothing and leaves the flag unset, so a later call that has a name
    // still gets its one line.
    if (user.empty() || g_bOwnerNoted.exchange(true)) {
        return;
    }
    Say(WithPlaceholder(WithPlaceholder(LoadText(kTextHistoryWrittenAs), "user", user), "file",
                        FilePath()));
}

bool CHistoryStore::Append(const std::string& line) {
    const CHistoryFolder folder(m_folder, true);
    if (!folder.IsOpen()) {
        Warn(folder.Reason());
        return false;
    }
    NoteOwner(folder.ForUser());
    std::string reason;
    {
        // The lock is let go at the end of this block, so the warning after it is given without
        // holding the lock.
        const CHistoryLock lock(folder, kLockName, kLockWaitMs);
        // Without the lock another process may be rotating: only the holder rotates.
        if (lock.Held() && folder.FileSize(kFileName) >= kRotateBytes) {
            folder.Rename(kFileName, kOlderName);
            // A file that grew past what is kept (written without the lock, or by a program
            // that did not rotate) keeps only its newest part.
            if (folder.FileSize(kOlderName) > kKeepBytes) {
                folder.KeepTail(kOlderName, kRotateBytes);
            }
        }
        // Appended whether or not the lock was held; the added line end keeps each record on its
        // own line.
        if (folder.Append(kFileName, line + "\n", reason)) {
            return true;
        }
    }
    Warn(reason);
    return false;
}

std::vector<CHistoryRun> CHistoryStore::ReadRuns(std::string* unreadable) const {
    std::string why;
    std::string text;
    const CHistoryFolder folder(m_folder, false);
    if (!folder.IsOpen()) {
        // A folder that does not exist is a history not yet begun: no reason is set, and the empty
        // text groups into no runs.
        why = folder.Missing() ? std::string{} : folder.Reason();
    } else {
        // The older file comes first so that the text runs oldest first, as GroupHistoryRuns
        // expects; each file gives at most its newest kKeepBytes (1.25 MiB).
        for (const char* name : {kOlderName, kFileName}) {
            std::string part;
            if (!folder.ReadTail(name, kKeepBytes, part, why)) {
                break;
            }
            // An empty part passes this check.
            if (!HoldsHistoryRecords(part)) {
                why = HistoryReason(EHistoryReason::NoRecords, folder.PathOf(name));
                break;
            }
            if (!part.empty() && part.back() != '\n') {
                part += '\n';  // a torn line at the end of the older file stays apart
            }
            text += part;
        }
    }
    if (unreadable != nullptr) {
        *unreadable = why;
    }
    // A reason from either file drops the whole history rather than returning part of it.
    return why.empty() ? GroupHistoryRuns(text) : std::vector<CHistoryRun>{};
}
