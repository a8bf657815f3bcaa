#include "ProgressPrinter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "CliTexts.h"
#include "Console.h"
#include "Formatting.h"
#include "Json.h"
#include "protocol/CommandFrame.h"
#include "update/TextTable.h"

void CProgressPrinter::Start(uint32_t total) {
    m_total = total;
    m_bActive = true;
    m_lastPercent = -1;
    m_lastTenth = 0;
    m_start = std::chrono::steady_clock::now();
    m_firstBlockBytes = 0;
    m_bSlowSaid = false;
}

namespace {
// A block and its acknowledgement take two 1 ms USB frames each way, with the gamepad's time to
// write it: about 4 ms. Ten times that, over a few seconds, is a gamepad that answers late.
constexpr int kUsualBlockMs = 4;
constexpr int kSlowBlockMs = 10 * kUsualBlockMs;
constexpr double kSecondsToTell = 2.0;
}  // namespace

int SlowBlockMs(uint32_t bytes, double seconds) {
    const double blocks = std::ceil(bytes / static_cast<double>(CommandFrame::kMaxPayload));
    if (seconds < kSecondsToTell || blocks < 1) {
        return 0;
    }
    const int ms = static_cast<int>(seconds * 1000 / blocks + 0.5);
    return ms >= kSlowBlockMs ? ms : 0;
}

void CProgressPrinter::NoteSlowness(uint32_t bytes) {
    const auto now = std::chrono::steady_clock::now();
    if (m_firstBlockBytes == 0) {
        m_firstBlockBytes = bytes;
        m_firstBlockTime = now;
        return;
    }
    const uint32_t sent = bytes - m_firstBlockBytes;
    const double seconds = std::chrono::duration<double>(now - m_firstBlockTime).count();
    const int ms = SlowBlockMs(sent, seconds);
    if (m_bSlowSaid || ms == 0) {
        return;
    }
    m_bSlowSaid = true;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.2f", sent / seconds / 1000);
    BreakLine();
    m_output.Say(CliText(
        kCliAnswersSlowly,
        {{"rate", rate}, {"ms", std::to_string(ms)}, {"usual", std::to_string(kUsualBlockMs)}}));
}

void CProgressPrinter::Update(int percent, uint32_t bytes) {
    if (!m_bActive || percent == m_lastPercent) {
        return;
    }
    m_lastPercent = percent;
    if (bytes > 0 && !m_bSlowSaid) {
        NoteSlowness(bytes);
    }
    if (m_output.Json()) {
        m_output.JsonLine(CJsonObject()
                              .Add("event", "progress")
                              .Add("percent", int64_t{percent})
                              .Add("bytes", int64_t{bytes})
                              .Add("total", int64_t{m_total})
                              .Text());
    } else if (m_bTerminal) {
        DrawBar(percent, bytes);
    } else if (percent / 10 > m_lastTenth) {
        m_lastTenth = percent / 10;
        // A translation reaches here only with the same conversions as the English format.
        char line[256];
        std::snprintf(line, sizeof line, LoadText(kTextProgressLine).c_str(), percent, bytes,
                      m_total);
        m_output.Say(line);
    }
}

std::string BarLine(int percent, uint32_t bytes, uint32_t total, double seconds, int columns) {
    constexpr int kMaxBar = 30;
    constexpr int kMinBar = 10;
    const double rate = seconds > 0 ? bytes / seconds : 0;
    // A translation reaches here only with the same conversions as the English format.
    char figures[160];
    std::snprintf(figures, sizeof figures, CliText(kCliBarFigures).c_str(), percent, bytes, total,
                  rate / 1000);
    std::string tail = figures;
    if (rate > 0) {
        const int left = static_cast<int>((total - bytes) / rate + 0.5);
        tail += "  " + CliText(kCliSecondsLeft, {{"seconds", std::to_string(left)}});
    }
    // The line must never reach the last column, or the terminal wraps it and \r redraws
    // only its second part.
    const int room = std::max(columns - 1, 1);
    const int bar = std::clamp(room - static_cast<int>(DisplayWidth(tail)) - 2, 0, kMaxBar);
    std::string line;
    if (bar >= kMinBar) {
        const int filled = percent * bar / 100;
        line = "[" + std::string(filled, '#') + std::string(bar - filled, '.') + "]";
    }
    line += tail;
    // Cut to fit, or blank what the last line left.
    return FittedTo(line, static_cast<size_t>(room));
}

void CProgressPrinter::DrawBar(int percent, uint32_t bytes) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    const int columns = TerminalColumns();
    m_output.Write(
        "\r" + BarLine(percent, bytes, m_total, seconds, columns > 0 ? columns : kDefaultColumns));
}

void CProgressPrinter::Finish() {
    if (m_bActive && m_bTerminal && !m_output.Json() && m_lastPercent >= 0) {
        m_output.Write("\n");
    }
    m_bActive = false;
}

void CProgressPrinter::BreakLine() {
    if (m_bActive && m_bTerminal && !m_output.Json() && m_lastPercent >= 0) {
        m_output.Write("\n");
        m_lastPercent = -1;  // drawn again at the next update, whatever its percent
    }
}
