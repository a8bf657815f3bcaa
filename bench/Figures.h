#pragma once

#include <string>
#include <vector>

// The values one figure took over several runs.
class CSamples {
public:
    void Add(double value) { m_values.push_back(value); }
    bool Empty() const { return m_values.empty(); }
    size_t Count() const { return m_values.size(); }
    double Median() const;
    double Min() const;
    double Max() const;

private:
    std::vector<double> m_values;
};

// Prints "name: median unit (min a, max b, n runs)" and, when given, "; note".
void PrintFigure(const std::string& name, const CSamples& samples, const std::string& unit,
                 int decimals, const std::string& note = "");
// Prints "name: value unit" for a figure measured once, and, when given, "; note".
void PrintValue(const std::string& name, double value, const std::string& unit, int decimals,
                const std::string& note = "");
void PrintSection(const std::string& title);
// A remark that is no figure, such as why a section was skipped.
void PrintRemark(const std::string& text);

// "goal at most 2.05: met" or "...: MISSED".
std::string GoalAtMost(double value, double goal, int decimals);
