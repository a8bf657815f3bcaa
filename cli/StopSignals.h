#pragma once

#include <atomic>

#include "device/HidBackend.h"

// What the user or the system can send to end the program: Ctrl-C and termination
// (Interrupt), a hang-up of the terminal or the closing of the console window (HangUp). The
// handlers only note the signal and wake the console's loop; the session decides what it
// means (StopSignals_posix.cpp, StopSignals_win32.cpp). One object at a time.
class CStopSignals {
public:
    enum EKind : unsigned { kInterrupt = 1, kHangUp = 2 };

    CStopSignals();
    // Gives the signals back to the system's defaults.
    ~CStopSignals();
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    // Fires when a signal has arrived; TakeArrived then says which.
    CWaitable Waitable() const;
    // The kinds that arrived since the last call (a mask of EKind).
    unsigned TakeArrived();

    // Set by every signal: a question waiting for an answer gives up. Any thread.
    static const std::atomic<bool>& QuestionInterrupted();

private:
    struct CPlatform;
    CPlatform* m_platform;
};

// While alive, the calling thread leaves the signals to other threads; threads it starts
// meanwhile inherit that, so that the signals always reach the loop's thread (POSIX; nothing
// to do on Windows, where a handler thread of the system takes them).
class CSignalsHeldScope {
public:
    CSignalsHeldScope();
    ~CSignalsHeldScope();
    CSignalsHeldScope(const CSignalsHeldScope&) = delete;
    CSignalsHeldScope& operator=(const CSignalsHeldScope&) = delete;
};
