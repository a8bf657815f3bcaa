/*
 * Summarises repeated measurements as median, minimum and maximum and prints each figure as one
 * flushed line, so it appears as soon as it is known even when output goes to a pipe.
 */
#include "bench/Figures.h"

#include <algorithm>
#include <cstdio>

double CSamples::Median() const {
    // Sorting a copy keeps Median const and leaves the stored order as it was.
    std::vector<double> sorted = m_values;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    if (n == 0) {
        return 0;
    }
    // An odd count takes the middle value; an even count averages the two middle ones: 1, 4, 2, 8
    // sorts to 1, 2, 4, 8 and gives (2 + 4) / 2 = 3.
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

double CSamples::Min() const {
    return m_values.empty() ? 0 : *std::min_element(m_values.begin(), m_values.end());
}

double CSamples::Max() const {
    return m_values.empty() ? 0 : *std::max_element(m_values.begin(), m_values.end());
}

void PrintFigure(const std::string& name, const CSamples& samples, const std::string& unit,
                 int decimals, const std::string& note) {
    if (samples.Empty()) {
        std::printf("%s: no value%s%s\n", name.c_str(), note.empty() ? "" : "; ", note.c_str());
        return;
    }
    const char* space = unit.empty() ? "" : " ";
    // For example "copy: 1.50 s (min 1.20, max 2.00, 3 runs)"; a single run drops the plural s.
    std::printf("%s: %.*f%s%s (min %.*f, max %.*f, %zu run%s)%s%s\n", name.c_str(), decimals,
                samples.Median(), space, unit.c_str(), decimals, samples.Min(), decimals,
                samples.Max(), samples.Count(), samples.Count() == 1 ? "" : "s",
                note.empty() ? "" : "; ", note.c_str());
    std::fflush(stdout);
}

void PrintValue(const std::string& name, double value, const std::string& unit, int decimals,
                const std::string& note) {
    std::printf("%s: %.*f%s%s%s%s\n", name.c_str(), decimals, value, unit.empty() ? "" : " ",
                unit.c_str(), note.empty() ? "" : "; ", note.c_str());
    std::fflush(stdout);
}

void PrintSection(const std::string& title) {
    std::printf("\n== %s\n", title.c_str());
    std::fflush(stdout);
}

void PrintRemark(const std::string& text) {
    std::printf("   %s\n", text.c_str());
    std::fflush(stdout);
}

std::string GoalAtMost(double value, double goal, int decimals) {
    char text[96];
    // The goal counts as met when the value equals it too; text longer than the 96-byte buffer is
    // cut short by snprintf.
    std::snprintf(text, sizeof text, "goal at most %.*f: %s", decimals, goal,
                  value <= goal ? "met" : "MISSED");
    return text;
}
