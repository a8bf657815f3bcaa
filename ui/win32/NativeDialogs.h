#pragma once

#include <optional>
#include <string>

#include "common/WindowsApi.h"
#include "update/UpdateView.h"

// The system's message box and file chooser as the update window shows them.

// MessageBoxW's flags for `buttons`: no icon, except the warning of a Yes/No question, whose
// default is No.
UINT MessageBoxFlags(EMessageBoxButtons buttons);
// The answer for MessageBoxW's result: OK only for IDOK or IDYES, except that a box with only
// OK always answers OK.
EMessageBoxAnswer MessageBoxAnswer(EMessageBoxButtons buttons, int result);

// GetOpenFileNameW's filter: one entry shown as `filterName` (with "(pattern)" added when it
// lacks it) for `pattern`, each part and the list ended by a null character.
std::wstring BuildOpenFileFilter(const std::wstring& filterName, const std::wstring& pattern);
// The default extension of `pattern` ("*.dat" gives "dat"); empty when it has none.
std::wstring DefaultExtension(const std::wstring& pattern);

// The open-file chooser owned by `owner`, starting in `folder`. The chosen file's full path
// in UTF-8, or nothing when cancelled or when the chooser fails.
std::optional<std::string> ShowOpenFileChooser(HWND owner, const std::string& folder,
                                               const std::string& filterName,
                                               const std::string& pattern);

// A message box of this thread owned by `owner`, enabled (the one waited in); null if none.
HWND FindOwnedMessageBox(HWND owner);
