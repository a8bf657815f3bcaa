// Crashes on purpose, with a processor fault (an illegal instruction), for CrashExitTest.
// A null write would not do: Wine keeps the lowest pages mapped.
#include <cstdio>

int main() {
    __builtin_trap();
    std::puts("still running after the crash");
    return 0;
}
