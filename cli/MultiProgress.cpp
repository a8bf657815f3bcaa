/*
 * Shows the progress of several gamepads, one line each, through one of three outputs. JSON mode
 * writes an event per change. A terminal gets every line redrawn in place with ANSI cursor moves.
 * Any other output gets a plain line per state and per tenth of progress. Each line holds either a
 * state text or a bar, and Update clears the state so the bar shows. m_drawn counts the lines on
 * screen, which Redraw, Say and Finish use to know how far to move up.
 */
#include "MultiProgress.h"

#include <cstdio>

#include "CliTexts.h"
#include "Formatting.h"
#include "Json.h"

size_t CMultiProgress::AddLine(const std::string& device, const std::string& label) {
    // A new line starts with the waiting state and percent -1, so no bar is drawn until Update
    // gives figures.
    m_lines.push_back({device, label, CliText(kCliStateWaiting), -1, 0, 0, 0});
    return m_lines.size() - 1;
}

std::string CMultiProgress::Text(const CLine& line) const {
    // The bar needs a known percent, a non-zero total and no state text.
    if (line.percent >= 0 && line.total > 0 && line.state.empty()) {
        constexpr int kBar = 20;
        // At 47 percent, 47 * 20 / 100 = 9 marks are filled and 11 dots follow.
        const int filled = line.percent * kBar / 100;
        // A translation reaches here only with the same conversions as the English format.
        char figures[160];
        std::snprintf(figures, sizeof figures, CliText(kCliLineFigures).c_str(), line.percent,
                      line.bytes, line.total);
        return DeviceLine(line.label, "[" + std::string(static_cast<size_t>(filled), '#') +
                                          std::string(static_cast<size_t>(kBar - filled), '.') +
                                          "] " + figures);
    }
    return DeviceLine(line.label, line.state);
}

// Moves up over the lines drawn last and draws every line again, each cleared to its end.
void CMultiProgress::Redraw() {
    std::string text;
    if (m_drawn > 0) {
        // ESC [ n A moves the cursor up n lines to the top of the block drawn last. Each line then
        // starts at column 0, and ESC [ K clears what is left of the old text.
        text += "\x1b[" + std::to_string(m_drawn) + "A";
    }
    for (const CLine& line : m_lines) {
        text += "\r" + Text(line) + "\x1b[K\n";
    }
    m_drawn = m_lines.size();
    m_output.Write(text);
}

void CMultiProgress::SetState(size_t line, const std::string& state, const std::string& shown) {
    CLine& l = m_lines.at(line);
    // The line keeps the shown text; JSON reports the English state instead.
    l.state = shown;
    if (m_output.Json()) {
        m_output.JsonLine(
            CJsonObject().Add("event", "state").Add("device", l.device).Add("state", state).Text());
    } else if (m_bTerminal) {
        Redraw();
    } else if (!shown.empty()) {
        m_output.Say(DeviceLine(l.label, shown));
    }
}

void CMultiProgress::Update(size_t line, int percent, uint32_t bytes, uint32_t total) {
    CLine& l = m_lines.at(line);
    // A repeat of the same percent is skipped, unless a state has replaced the bar since.
    if (percent == l.percent && l.state.empty()) {
        return;
    }
    l.state.clear();
    l.percent = percent;
    l.bytes = bytes;
    l.total = total;
    if (m_output.Json()) {
        m_output.JsonLine(CJsonObject()
                              .Add("event", "progress")
                              .Add("device", l.device)
                              .Add("percent", int64_t{percent})
                              .Add("bytes", int64_t{bytes})
                              .Add("total", int64_t{total})
                              .Text());
    } else if (m_bTerminal) {
        Redraw();
    } else if (percent / 10 > l.lastTenth) {
        l.lastTenth = percent / 10;
        char figures[160];
        std::snprintf(figures, sizeof figures, CliText(kCliLineProgress).c_str(), percent, bytes,
                      total);
        m_output.Say(DeviceLine(l.label, figures));
    }
}

void CMultiProgress::Say(const std::string& text) {
    if (m_bTerminal && !m_output.Json() && m_drawn > 0) {
        // Moves up to the top of the block and writes the text over its first line. m_drawn is
        // then set to 0, so Redraw draws every gamepad's line below the text without moving up
        // again.
        m_output.Write("\x1b[" + std::to_string(m_drawn) + "A\r" + text + "\x1b[K\n");
        m_drawn = 0;
        Redraw();
        return;
    }
    m_output.Say(text);
}

void CMultiProgress::Finish() {
    if (m_bTerminal && !m_output.Json() && !m_lines.empty()) {
        Redraw();
    }
    // Once reset, the next output starts below the block instead of overwriting it.
    m_drawn = 0;
}
