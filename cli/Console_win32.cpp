/*
 * Windows side of the console layer. Arguments are rebuilt from the process's wide command line as
 * UTF-8, and output is switched to the UTF-8 code page. Whether a stream is a terminal is answered
 * by both the C runtime's isatty and a console mode query. ReadAnswerLine reads one character per
 * call: ReadConsoleW for a console, ReadFile for a pipe or file. After each read it checks the
 * stop flag, so a Ctrl-C that ends a read early is noticed at once.
 */
#include "CliTexts.h"
#include "Console.h"
#include "Formatting.h"
#include "common/WideText.h"
#include "common/WindowsApi.h"

// After WindowsApi.h, which they need.
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

namespace {
// Console mode can be read only from a console handle, so a redirected stream gives false.
bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// One character typed at the console; false when the read ended without one.
bool ReadConsoleChar(HANDLE input, wchar_t& c) {
    DWORD read = 0;
    return ReadConsoleW(input, &c, 1, &read, nullptr) && read == 1;
}

bool ReadFileChar(HANDLE input, char& c) {
    DWORD read = 0;
    return ReadFile(input, &c, 1, &read, nullptr) && read == 1;
}
}  // namespace

void PrepareStandardStreams() {
    SetConsoleOutputCP(CP_UTF8);
}

// The parameters are ignored, and the wide command line is split again instead. Index 0, the
// program, is skipped. If splitting fails, wide is null and the result is empty.
std::vector<std::string> Utf8Arguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        arguments.push_back(WideToUtf8(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

bool IsPlatformHelpWord(const std::string& word) {
    return word == "/?" || word == "-?";
}

std::string PlatformOptionWord(const std::string& word) {
    // Windows' commands take their switches after a slash, in any case.
    return _stricmp(word.c_str(), "/yes") == 0 ? "--yes" : word;
}

bool StandardInputIsTerminal() {
    // Both tests are needed: _isatty is also true for other character devices such as NUL, which
    // have no console mode.
    return _isatty(_fileno(stdin)) != 0 && IsConsole(STD_INPUT_HANDLE);
}

bool StandardOutputIsTerminal() {
    return _isatty(_fileno(stdout)) != 0 && IsConsole(STD_OUTPUT_HANDLE);
}

// Consoles before Windows 10 do not know the flag; older SDK headers lack its name.
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

bool TerminalMovesCursor() {
    if (!StandardOutputIsTerminal()) {
        return false;
    }
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(output, &mode)) {
        return false;
    }
    // A console that refuses the flag would print the codes as text.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// srWindow is inclusive at both ends, so Left 0 and Right 79 give 80 columns. The result is 0 when
// output is not a console.
int TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return 0;
    }
    return info.srWindow.Right - info.srWindow.Left + 1;
}

EAnswerRead ReadAnswerLine(std::string& line, const std::atomic<bool>& stop) {
    line.clear();
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const bool console = IsConsole(STD_INPUT_HANDLE);
    std::wstring typed;
    for (;;) {
        wchar_t wide = 0;
        char narrow = 0;
        // A console read takes one UTF-16 unit. A file read takes one byte, appended raw to line
        // so multi-byte UTF-8 stays intact.
        const bool got = console ? ReadConsoleChar(input, wide) : ReadFileChar(input, narrow);
        if (stop) {  // Ctrl-C ends a console read early
            return EAnswerRead::Interrupted;
        }
        // A failed or empty read, such as end of file or a closed pipe, returns End even after
        // some characters were read.
        if (!got) {
            return EAnswerRead::End;
        }
        const wchar_t c = console ? wide : static_cast<wchar_t>(narrow);
        if (c == L'\n') {
            // Console input is converted to UTF-8 once, at the end, so a surrogate pair read in
            // two calls converts together. For a file, line already holds the bytes.
            line = console ? WideToUtf8(typed) : line;
            return EAnswerRead::Line;
        }
        // The \r of a CRLF ending is dropped, so "yes\r\n" gives "yes".
        if (c == L'\r') {
            continue;
        }
        if (console) {
            typed += c;
        } else {
            line += narrow;
        }
    }
}

std::string AccessDeniedAdvice() {
    return CliText(kCliCloseOtherPrograms);
}
