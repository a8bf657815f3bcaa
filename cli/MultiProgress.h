#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ConsoleOutput.h"

// The progress of several gamepads at once, one line each: on a terminal the lines are drawn
// again in place, elsewhere a line per gamepad and 10 %, in JSON a progress event naming the
// gamepad ("device"). Loop thread only.
class CMultiProgress {
public:
    CMultiProgress(const CConsoleOutput& output, bool terminal)
        : m_output(output), m_bTerminal(terminal) {}

    // A line for the gamepad at `device`, labelled `label`; answers its number.
    size_t AddLine(const std::string& device, const std::string& label);
    // What the gamepad does now: `state` in English for JSON ("erasing its flash...",
    // "updated to 1.2", ...), `shown` in the user's language on the line.
    void SetState(size_t line, const std::string& state, const std::string& shown);
    void Update(size_t line, int percent, uint32_t bytes, uint32_t total);
    // Ends the drawing, so that what follows starts on a line of its own.
    void Finish();
    // A line printed above the gamepads' lines (on a terminal they are drawn again below it).
    void Say(const std::string& text);

private:
    struct CLine {
        std::string device;
        std::string label;
        std::string state;  // in the user's language; empty while the bar shows
        int percent = -1;
        uint32_t bytes = 0;
        uint32_t total = 0;
        int lastTenth = 0;
    };

    std::string Text(const CLine& line) const;
    void Redraw();

    const CConsoleOutput& m_output;
    bool m_bTerminal;
    std::vector<CLine> m_lines;
    size_t m_drawn = 0;  // lines on the terminal that the next redraw overwrites
};
