#pragma once

// While the QApplication is being made: when Qt cannot start its window system (no display, or
// one that refuses the connection), the program ends with a message that says so and exit
// code 2, instead of Qt's abort with its advice to reinstall the application. The platform's
// own line about the cause still reaches standard error; the plugin loader's do not.
class CDisplayStartGuard {
public:
    // `program` names the program in the message; it must outlive the guard.
    explicit CDisplayStartGuard(const char* program);
    ~CDisplayStartGuard();
    CDisplayStartGuard(const CDisplayStartGuard&) = delete;
    CDisplayStartGuard& operator=(const CDisplayStartGuard&) = delete;
};

// The exit code of a program that found no display.
constexpr int kNoDisplayExitCode = 2;
