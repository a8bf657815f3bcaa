// Linked into every Windows test program: a crash ends the process with the exception's code.
// Without it a crashing program may exit with 0 under Wine, and a test that crashed would pass.
#include "common/WindowsApi.h"

namespace {
LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS* exception) {
    ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Installed before main, so that a crash in a static constructor of the test is caught too.
const struct CInstallFilter {
    CInstallFilter() {
        ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        ::SetUnhandledExceptionFilter(EndWithExceptionCode);
    }
} g_installFilter;
}  // namespace
