#include "history/HistoryStore.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "history/HistoryFile.h"
#include "update/OutcomeText.h"
#include "update/TextTable.h"

namespace {

std::atomic<bool> g_bHistoryWarned{false};
std::function<void(const std::string&)> g_historyWarningSink;

}  // namespace

void SetHistoryWarningSink(std::function<void(const std::string&)> sink) {
    g_historyWarningSink = std::move(sink);
}

CHistoryStore::CHistoryStore(std::string folder) : m_folder(std::move(folder)) {}

std::unique_ptr<CHistoryStore> CHistoryStore::ForThisUser() {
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
    return InFolder("history.jsonl");
}

// A Windows folder's name keeps its backslashes; both systems take the one it uses.
std::string CHistoryStore::InFolder(const char* name) const {
    const bool backslashes =
        m_folder.find('\\') != std::string::npos && m_folder.find('/') == std::string::npos;
    return m_folder + (backslashes ? "\\" : "/") + name;
}

void CHistoryStore::Warn(const std::string& reason) {
    if (g_bHistoryWarned.exchange(true)) {
        return;
    }
    const std::string text = WithPlaceholder(LoadText(kTextHistoryUnwritable), "reason", reason);
    if (g_historyWarningSink) {
        g_historyWarningSink(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

bool CHistoryStore::Append(const std::string& line) {
    std::string reason;
    if (!MakeHistoryFolder(m_folder, reason)) {
        Warn(reason);
        return false;
    }
    const std::string path = FilePath();
    {
        const CHistoryLock lock(InFolder("history.lock"), kLockWaitMs);
        // Without the lock another process may be rotating: only the holder rotates.
        if (lock.Held() && HistoryFileSize(path) >= kRotateBytes) {
            RenameHistoryFile(path, path + ".1");
        }
        if (AppendToHistoryFile(path, line + "\n", reason)) {
            return true;
        }
    }
    Warn(reason);
    return false;
}

std::vector<CHistoryRun> CHistoryStore::ReadRuns() const {
    std::string older;
    std::string newer;
    ReadHistoryFile(FilePath() + ".1", older);
    ReadHistoryFile(FilePath(), newer);
    if (!older.empty() && older.back() != '\n') {
        older += '\n';  // a torn line at the end of the older file stays apart
    }
    return GroupHistoryRuns(older + newer);
}
