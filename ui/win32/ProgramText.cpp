/*
 * Reads the program's arguments from the wide command line, skipping element 0 and converting each
 * to UTF-8. Text for the user goes to the standard stream when the process has a valid handle for
 * it, and otherwise into a message box.
 */
#include "ui/win32/ProgramText.h"

#include "common/WindowsApi.h"

#include <shellapi.h>

#include <cstdio>

#include "common/WideText.h"

std::vector<std::string> ProgramArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // If splitting fails, `wide` is null and the list stays empty.
    for (int i = 1; wide != nullptr && i < count; ++i) {
        arguments.push_back(WideToUtf8(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

void TellUser(const std::string& text, const std::string& caption, bool isError) {
    const HANDLE stream = ::GetStdHandle(isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    // A window program started without a console or redirection has no valid handle here, so the
    // text falls to the message box.
    if (stream != nullptr && stream != INVALID_HANDLE_VALUE) {
        std::fputs(text.c_str(), isError ? stderr : stdout);
        std::fflush(isError ? stderr : stdout);
        return;
    }
    ::MessageBoxW(nullptr, Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(),
                  MB_OK | (isError ? MB_ICONERROR : MB_ICONINFORMATION));
}
