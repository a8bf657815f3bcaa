#pragma once

#include <atomic>
#include <cstdint>

// The steps of one gamepad's update as its views show them.
enum class EUpdateStep {
    Identify,  // asked who it is
    Erase,     // told to begin: it erases its flash before it answers (the bar is busy)
    Write,     // the image's blocks
    Finish,    // every block acknowledged: the end of the update and the restart are sent
    Restart,   // the run succeeded; the gamepad restarts
    Return,    // waited for after its restart
};

// What a view shows of one update: the step, the bar's position and busy state, and the update
// button, so that the calls that would show again what is already shown are skipped before
// they make a trip to the window thread (the transfer repeats them for every block). The run's
// thread asks (Shows...), the window thread records what it showed (Show...).
class CProgressModel {
public:
    // True when the bar shows `position` of `total` already and is not busy. Any thread.
    bool ShowsProgress(int position, uint32_t total) const {
        return m_position == position && m_total == total;
    }
    bool ShowsButton(bool enabled) const { return m_button == int{enabled}; }

    // The bar shows `position` (0 to 100) with `done` of `total` image bytes behind it (both 0
    // outside a transfer); this ends the busy state. Window thread.
    void ShowProgress(int position, uint32_t done, uint32_t total);
    void ShowButton(bool enabled) { m_button = int{enabled}; }
    // The bar's busy state; answers true when it changes. After it the next position is shown
    // whatever it is, and the bar, no longer busy, returns to PositionBeforeBusy() (-1 when it
    // had shown none). Window thread.
    bool ShowBusy(bool busy);
    bool IsBusy() const { return m_bBusy; }
    int PositionBeforeBusy() const { return m_positionBeforeBusy; }

    EUpdateStep Step() const { return m_step; }
    // Steps that the bar does not tell (the restart, the wait for the return).
    void SetStep(EUpdateStep step) { m_step = step; }

private:
    // -1: nothing shown yet, or a position that the next call must show whatever it is.
    std::atomic<int> m_position{-1};
    std::atomic<uint32_t> m_total{0};
    std::atomic<int> m_button{-1};
    std::atomic<EUpdateStep> m_step{EUpdateStep::Identify};
    // Window thread only:
    bool m_bBusy = false;
    int m_barPosition = -1;  // what the bar shows when it is not busy
    int m_positionBeforeBusy = -1;
};
