#pragma once

#include <cstdio>
#include <string>

// Where the command line's words go: results on standard output, human messages on standard
// error when standard output carries JSON.
class CConsoleOutput {
public:
    explicit CConsoleOutput(bool json) : m_bJson(json) {}

    bool Json() const { return m_bJson; }
    // A line for people: standard output, or standard error in JSON mode.
    void Say(const std::string& line) const;
    // An error: always standard error, prefixed with the program's name.
    void Error(const std::string& sentence) const;
    // One JSON line on standard output (JSON mode only).
    void JsonLine(const std::string& json) const;

private:
    bool m_bJson;
};
