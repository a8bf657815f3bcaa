#include "update/ProgramFolder.h"

// First, so that the shell's headers see the wide-character API that it selects.
#include "common/WindowsApi.h"

#include <shlobj.h>

#include <array>

#include "common/WideText.h"

namespace {
// True when a file can be made in `folder`: a folder under Program Files is not writable for a
// user, whatever its attributes say.
bool IsWritableFolder(const std::wstring& folder) {
    std::array<wchar_t, MAX_PATH> probe{};
    if (folder.empty() || ::GetTempFileNameW(folder.c_str(), L"kxu", 0, probe.data()) == 0) {
        return false;
    }
    ::DeleteFileW(probe.data());
    return true;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path))) {
        folder = path;
    }
    ::CoTaskMemFree(path);
    return folder;
}
}  // namespace

std::string GetProgramFolder() {
    std::array<wchar_t, MAX_PATH> path{};
    ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    const std::wstring full(path.data());
    const size_t backslash = full.rfind(L'\\');
    return backslash == std::wstring::npos ? std::string{} : WideToUtf8(full.substr(0, backslash));
}

std::string GetChooserStartFolder() {
    const std::string program = GetProgramFolder();
    if (IsWritableFolder(Utf8ToWide(program))) {
        return program;
    }
    for (REFKNOWNFOLDERID id : {FOLDERID_Downloads, FOLDERID_Profile}) {
        const std::wstring folder = KnownFolder(id);
        if (!folder.empty()) {
            return WideToUtf8(folder);
        }
    }
    return program;
}
