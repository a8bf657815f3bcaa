// Windows: a history folder that is a link or a junction is not used, neither written through
// nor read.
#include <gtest/gtest.h>

#include <string>

#include "common/WideText.h"
#include "common/WindowsApi.h"
#include "history/HistoryStore.h"

namespace {

bool IsLinkedFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A folder that is a link to `target`: the one the build made beside this program (Wine cannot
// make one, but shows a Unix link as one), else one made now where the system lets this user.
// Empty when there is none.
std::wstring LinkedFolder(std::wstring& target) {
    wchar_t program[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring folder(program, length);
    folder = folder.substr(0, folder.find_last_of(L"\\/") + 1);
    target = folder + L"linked-history-target";
    if (IsLinkedFolder(folder + L"linked-history-folder")) {
        return folder + L"linked-history-folder";
    }
    const std::wstring made = folder + L"linked-history-made";
    ::RemoveDirectoryW(made.c_str());
    ::CreateDirectoryW(target.c_str(), nullptr);
    ::CreateSymbolicLinkW(
        made.c_str(), target.c_str(),
        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    return IsLinkedFolder(made) ? made : std::wstring{};
}

TEST(HistoryLink, AFolderThatIsALinkIsNeitherWrittenNorRead) {
    std::wstring target;
    const std::wstring link = LinkedFolder(target);
    if (link.empty()) {
        GTEST_SKIP() << "no folder link here: this user may not make one";
    }
    CHistoryStore store(WideToUtf8(link));
    EXPECT_FALSE(store.Append("{\"run\":\"one\",\"event\":\"begin\"}"));
    const std::wstring through = target + L"\\history.jsonl";
    EXPECT_EQ(::GetFileAttributesW(through.c_str()), INVALID_FILE_ATTRIBUTES);
    std::string unreadable;
    EXPECT_TRUE(store.ReadRuns(&unreadable).empty());
    EXPECT_NE(unreadable.find("a link, which the history does not follow"), std::string::npos)
        << unreadable;
}

}  // namespace
