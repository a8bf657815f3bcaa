#include "ConsoleOutput.h"

void CConsoleOutput::Say(const std::string& line) const {
    std::FILE* stream = m_bJson ? stderr : stdout;
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
}

void CConsoleOutput::Error(const std::string& sentence) const {
    std::fflush(stdout);
    std::fprintf(stderr, "kestrix-flash: %s\n", sentence.c_str());
}

void CConsoleOutput::JsonLine(const std::string& json) const {
    if (m_bJson) {
        std::fprintf(stdout, "%s\n", json.c_str());
        std::fflush(stdout);
    }
}
