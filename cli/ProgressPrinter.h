#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "ConsoleOutput.h"

// Shows the transfer: a bar redrawn in place on a terminal (percent, bytes, rate, time left),
// one line per 10 % elsewhere, or JSON lines. A gamepad that answers far more slowly than usual
// is said to, once, with how slowly.
class CProgressPrinter {
public:
    CProgressPrinter(const CConsoleOutput& output, bool terminal)
        : m_output(output), m_bTerminal(terminal) {}

    void Start(uint32_t total);
    void Update(int percent, uint32_t bytes);
    // Ends the bar's line, so that what follows starts on a line of its own.
    void Finish();
    // Ends the bar's line for a line printed under it; the next update draws the bar anew.
    void BreakLine();
    bool Active() const { return m_bActive; }

private:
    static constexpr int kDefaultColumns = 80;

    void DrawBar(int percent, uint32_t bytes);
    void NoteSlowness(uint32_t bytes);

    const CConsoleOutput& m_output;
    bool m_bTerminal;
    bool m_bActive = false;
    uint32_t m_total = 0;
    int m_lastPercent = -1;
    int m_lastTenth = 0;
    std::chrono::steady_clock::time_point m_start;
    // From the first block acknowledged on: the erase before it is no answer to a block.
    std::chrono::steady_clock::time_point m_firstBlockTime;
    uint32_t m_firstBlockBytes = 0;
    bool m_bSlowSaid = false;
};

// The milliseconds a block took on average, when that is far above the usual: a gamepad that
// answers slowly; 0 otherwise, and before `seconds` is long enough to tell.
int SlowBlockMs(uint32_t bytes, double seconds);

// The bar's line for a terminal `columns` wide: bar, percent, bytes, rate and time left, cut
// or padded to one column less than the width; the bar goes first when room is short.
std::string BarLine(int percent, uint32_t bytes, uint32_t total, double seconds, int columns);
