/*
 * Checks that a crash in a separate process ends that process with the illegal-instruction
 * exception code as its exit code.
 */
#include <gtest/gtest.h>

#include "common/WideText.h"
#include "common/WindowsApi.h"
#include "update/ProgramFolder.h"

namespace {
// Runs the crash probe, which lies beside this test program, and answers its exit code.
DWORD RunCrashProbe() {
    // The path is quoted in case the folder holds spaces, and the command sits in a writable
    // string because CreateProcessW may change its command-line buffer.
    std::wstring command = L"\"" + Utf8ToWide(GetProgramFolder()) + L"\\kestrix_crash_probe.exe\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        return ::GetLastError();
    }
    ::WaitForSingleObject(process.hProcess, 60000);
    // STILL_ACTIVE stays if the probe is still running when the minute-long wait ends.
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return code;
}
}  // namespace

TEST(CrashExit, ACrashEndsTheProgramWithTheExceptionCode) {
    EXPECT_EQ(RunCrashProbe(), static_cast<DWORD>(EXCEPTION_ILLEGAL_INSTRUCTION));
}
