/*
 * Parses the arguments, turns SIGINT and SIGTERM into a readable descriptor, starts the emulator,
 * then blocks until one of those signals arrives, stops the emulator and reports any error it
 * kept. The exit status is 0 for help or a clean end, 2 for bad arguments and 1 for any failure.
 */
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "emulator/EmulatorArguments.h"
#include "emulator/GamepadEmulator.h"

namespace {

constexpr char kProgram[] = "kestrix-gamepad-emu";

// Blocks SIGINT and SIGTERM in every thread and answers a descriptor that reads them, so that
// no work happens in a signal handler.
int SignalDescriptor() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) {
        return -1;
    }
    return ::signalfd(-1, &signals, SFD_CLOEXEC);
}

}  // namespace

int main(int argc, char** argv) {
    CEmulatorOptions options;
    std::string message;
    switch (ParseEmulatorArguments(argc, argv, options, message)) {
        case EArgumentsResult::Help:
            std::fputs(EmulatorUsage().c_str(), stdout);
            return 0;
        case EArgumentsResult::Error:
            std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
            return 2;
        case EArgumentsResult::Run:
            break;
    }

    // Before the emulator's thread starts, so that it inherits the blocked signals.
    const int signals = SignalDescriptor();
    if (signals < 0) {
        std::fprintf(stderr, "%s: cannot watch for signals: %s\n", kProgram, std::strerror(errno));
        return 1;
    }
    CGamepadEmulator emulator(options);
    if (!emulator.Start(&message)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
        return 1;
    }
    std::fprintf(stderr, "%s: on the bus at %s\n", kProgram, emulator.SocketPath().c_str());

    signalfd_siginfo info;
    // Only a read cut short by EINTR is retried; a signal read, or any other error, goes on to
    // stop the emulator.
    while (::read(signals, &info, sizeof info) < 0 && errno == EINTR) {
    }
    emulator.Stop();
    ::close(signals);
    // Read after Stop, so an error the emulator met while running still makes the exit status 1.
    const std::string error = emulator.LastError();
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return 1;
    }
    return 0;
}
