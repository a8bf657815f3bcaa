#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "CliTexts.h"
#include "Console.h"
#include "Formatting.h"

void PrepareStandardStreams() {
    // A closed pipe must show as a write error, which the commands report after the gamepad
    // is safe, never end a transfer half way.
    ::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool IsPlatformHelpWord(const std::string&) {
    return false;
}

std::string PlatformOptionWord(const std::string& word) {
    return word;
}

bool StandardInputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

bool StandardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

bool TerminalMovesCursor() {
    const char* term = std::getenv("TERM");
    return StandardOutputIsTerminal() && term != nullptr && std::string(term) != "dumb";
}

int TerminalColumns() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

EAnswerRead ReadAnswerLine(std::string& line, const std::atomic<bool>& stop) {
    // A signal that comes just before the read, or that the system hands to another thread,
    // interrupts no read: `stop` is looked at before each wait, and at least every
    // kStopCheckMs while waiting, instead of counting on an EINTR.
    constexpr int kStopCheckMs = 100;
    line.clear();
    for (;;) {
        if (stop) {
            return EAnswerRead::Interrupted;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, kStopCheckMs);
        if (ready < 0 && errno != EINTR) {
            return EAnswerRead::End;
        }
        if (ready <= 0) {
            continue;
        }
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (stop) {
            return EAnswerRead::Interrupted;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return EAnswerRead::End;
        }
        if (c == '\n') {
            return EAnswerRead::Line;
        }
        line += c;
    }
}

#ifndef KESTRIX_UDEV_RULE_PATH
#define KESTRIX_UDEV_RULE_PATH "/usr/lib/udev/rules.d/70-kestrix-gamepad.rules"
#endif

std::string AccessDeniedAdvice() {
    return CliText(kCliInstallUdevRule, {{"rule", KESTRIX_UDEV_RULE_PATH}});
}
