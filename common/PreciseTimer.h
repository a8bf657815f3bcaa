#pragma once

// Holds the system's timer at 1 ms for its lifetime, so that short sleeps and wait time-outs
// end near the time asked for instead of at the next timer tick (15.6 ms by default on
// Windows, where a 1 ms pause would last a whole tick). An update run holds one for its length.
// Nesting is allowed. Elsewhere the timer is already fine-grained and it does nothing.
// (PreciseTimer_win32.cpp, PreciseTimer_posix.cpp)
class CPreciseTimerScope {
public:
    CPreciseTimerScope();
    ~CPreciseTimerScope();
    CPreciseTimerScope(const CPreciseTimerScope&) = delete;
    CPreciseTimerScope& operator=(const CPreciseTimerScope&) = delete;

    // False when the system refused the 1 ms period; timing then stays as coarse as it was.
    bool IsActive() const { return m_bActive; }

private:
    bool m_bActive = false;
};
