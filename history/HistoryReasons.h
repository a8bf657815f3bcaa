#pragma once

#include <string>

// Why a file or folder of the update history is not used, in the user's language, with the
// path concerned.
enum class EHistoryReason {
    Link,          // a symbolic link, a junction: the history follows none
    NotAFile,      // not a regular file (a folder, a FIFO)
    AnotherUsers,  // it belongs to another user than the history's owner
    NoRecords,     // it holds bytes of which no line is an update record
};

std::string HistoryReason(EHistoryReason reason, const std::string& path);
