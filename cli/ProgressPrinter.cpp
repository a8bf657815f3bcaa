#include "ProgressPrinter.h"

#include <cstdio>
#include <string>

#include "Json.h"

void CProgressPrinter::Start(uint32_t total) {
    m_total = total;
    m_bActive = true;
    m_lastPercent = -1;
    m_lastTenth = 0;
    m_start = std::chrono::steady_clock::now();
}

void CProgressPrinter::Update(int percent, uint32_t bytes) {
    if (!m_bActive || percent == m_lastPercent) {
        return;
    }
    m_lastPercent = percent;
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
        m_output.Say("Progress: " + std::to_string(percent) + "% (" + std::to_string(bytes) +
                     " of " + std::to_string(m_total) + " bytes)");
    }
}

void CProgressPrinter::DrawBar(int percent, uint32_t bytes) {
    constexpr int kWidth = 30;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    const double rate = seconds > 0 ? bytes / seconds : 0;
    const int filled = percent * kWidth / 100;
    char line[160];
    std::snprintf(
        line, sizeof line, "\r[%s%s] %3d%%  %u/%u bytes  %.1f kB/s  %s",
        std::string(filled, '#').c_str(), std::string(kWidth - filled, '.').c_str(), percent, bytes,
        m_total, rate / 1000,
        rate > 0 ? (std::to_string(static_cast<int>((m_total - bytes) / rate + 0.5)) + " s left ")
                       .c_str()
                 : "");
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void CProgressPrinter::Finish() {
    if (m_bActive && m_bTerminal && !m_output.Json() && m_lastPercent >= 0) {
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
    m_bActive = false;
}
