/*
 * Wraps the system's message box and open-file chooser for the update window. Button sets map to
 * MessageBoxW flags, and MessageBoxW results map back to the view's answers. The chooser's filter
 * string and default extension are built from a name and a pattern. The chooser opens in a folder,
 * or at a file when one is given. A last helper finds the enabled message box that a window of
 * this thread owns.
 */
#include "ui/win32/NativeDialogs.h"

// After NativeDialogs.h, which brings the API that the chooser's header extends.
#include <commdlg.h>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "common/WideText.h"

// Ok, and any value not listed, gives a plain MB_OK box.
UINT MessageBoxFlags(EMessageBoxButtons buttons) {
    switch (buttons) {
        case EMessageBoxButtons::OkCancel:
            return MB_OKCANCEL;
        case EMessageBoxButtons::OkCancelDefaultCancel:
            // MB_DEFBUTTON2 makes Cancel the default button.
            return MB_OKCANCEL | MB_DEFBUTTON2;
        case EMessageBoxButtons::WarningYesNo:
            return MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;
        case EMessageBoxButtons::Ok:
            break;
    }
    return MB_OK;
}

EMessageBoxAnswer MessageBoxAnswer(EMessageBoxButtons buttons, int result) {
    // A box with only OK answers Ok for any result. In the others, IDNO, IDCANCEL and anything
    // else give Cancel.
    if (buttons == EMessageBoxButtons::Ok || result == IDOK || result == IDYES) {
        return EMessageBoxAnswer::Ok;
    }
    return EMessageBoxAnswer::Cancel;
}

// Example: "Packages" and "*.dat" give "Packages(*.dat)\0*.dat\0\0". A name that already ends in
// "(*.dat)" gets no second copy.
std::wstring BuildOpenFileFilter(const std::wstring& filterName, const std::wstring& pattern) {
    std::wstring filter = filterName;
    const std::wstring suffix = L"(" + pattern + L")";
    // The size test comes first so that compare's start position cannot wrap below zero.
    if (filter.size() < suffix.size() ||
        filter.compare(filter.size() - suffix.size(), suffix.size(), suffix) != 0) {
        filter += suffix;
    }
    // Each null ends a part, and the last one ends the list; std::wstring keeps the embedded
    // nulls.
    filter += L'\0';
    filter += pattern;
    filter += L'\0';
    filter += L'\0';
    return filter;
}

std::wstring DefaultExtension(const std::wstring& pattern) {
    const size_t dot = pattern.rfind(L'.');
    // "*.dat" gives "dat". "*", "*.*" and "*.d?t" give nothing, because there is no dot or a
    // wildcard follows the last one.
    if (dot == std::wstring::npos || pattern.find_first_of(L"*?", dot) != std::wstring::npos) {
        return {};
    }
    return pattern.substr(dot + 1);
}

std::optional<std::string> ShowOpenFileChooser(HWND owner, const std::string& folder,
                                               const std::string& filterName,
                                               const std::string& pattern) {
    const std::wstring widePattern = Utf8ToWide(pattern);
    const std::wstring filter = BuildOpenFileFilter(Utf8ToWide(filterName), widePattern);
    const std::wstring extension = DefaultExtension(widePattern);
    std::wstring initialFolder = Utf8ToWide(folder);
    // Long paths: the chooser fails rather than cut a path that does not fit.
    std::vector<wchar_t> path(32768, L'\0');
    // A file to start at opens its folder with the file's name filled in.
    const DWORD attributes = ::GetFileAttributesW(initialFolder.c_str());
    const size_t slash = initialFolder.find_last_of(L"\\/");
    // Only for an existing non-folder with a separator that fits the buffer. Example:
    // "C:\pkgs\a.dat" puts "a.dat" in the buffer, and the chooser starts in "C:\pkgs". The buffer
    // is pre-filled with nulls, so the copied name is already ended.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        slash != std::wstring::npos && initialFolder.size() < path.size()) {
        std::copy(initialFolder.begin() + static_cast<std::ptrdiff_t>(slash) + 1,
                  initialFolder.end(), path.begin());
        initialFolder.resize(slash);
    }

    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = owner;
    request.lpstrFilter = filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = path.data();
    request.nMaxFile = static_cast<DWORD>(path.size());
    // An empty folder leaves the starting place to the system.
    request.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
    // Added to a typed name that has no extension.
    request.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    // OFN_NOCHANGEDIR keeps the process's current directory as it was. OFN_FILEMUSTEXIST lets only
    // existing files be chosen.
    request.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                    OFN_EXPLORER | OFN_NOCHANGEDIR;
    // A cancel and a failure both give nothing.
    if (!::GetOpenFileNameW(&request)) {
        return std::nullopt;
    }
    // Without multi-selection the buffer holds one path, read up to its first null.
    return WideToUtf8(path.data());
}

namespace {
struct CBoxSearch {
    HWND owner;
    HWND found;
};

// EnumThreadWindows callback: returning FALSE stops the enumeration at the first match. "#32770"
// is the system dialog class that message boxes use, and a longer class name cut to 16 characters
// cannot match it.
BOOL CALLBACK CheckBox(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<CBoxSearch*>(context);
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    // The owner itself is skipped. The enabled test picks the box being waited in, not one
    // disabled beneath another modal window.
    if (window != search.owner && ::GetWindow(window, GW_OWNER) == search.owner &&
        ::IsWindowEnabled(window) && std::wstring_view(className) == L"#32770") {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

// Only windows of the calling thread are examined.
HWND FindOwnedMessageBox(HWND owner) {
    CBoxSearch search{owner, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), &CheckBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
