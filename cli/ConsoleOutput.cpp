/*
 * Sends the command line's words to standard output or standard error, and holds back one message
 * box's text until the next output so that a result naming the same text can take it instead. Say,
 * Error and Write each say the held box first, and every write is flushed at once through Flush,
 * which records only the first failure on standard output.
 */
#include "ConsoleOutput.h"

#include "Console.h"

#include <cerrno>
#include <cstring>
#include <utility>

void CConsoleOutput::Flush(std::FILE* stream) const {
    // Cleared first so that a leftover errno from an earlier call is not reported as this write's
    // reason.
    errno = 0;
    const bool failed = std::fflush(stream) != 0 || std::ferror(stream);
    if (failed && stream == stdout && m_stdoutFailure.empty()) {
        m_stdoutFailure = errno ? std::strerror(errno) : "write error";
    }
    // Later writes try again; a pipe closed for good fails each time without harm.
    std::clearerr(stream);
}

// A box still held when the output goes away is said then, so it is never lost.
CConsoleOutput::~CConsoleOutput() {
    SayHeldBox();
}

void CConsoleOutput::SayBox(const std::string& text) const {
    SayHeldBox();
    m_heldBox = text;
}

// An empty held box never matches, even an empty message.
bool CConsoleOutput::TakeBox(const std::string& message) const {
    if (!m_heldBox.empty() && m_heldBox == message) {
        m_heldBox.clear();
        return true;
    }
    SayHeldBox();
    return false;
}

void CConsoleOutput::SayHeldBox() const {
    if (!m_heldBox.empty()) {
        // Cleared after the move because Say calls SayHeldBox again; an emptied box makes that
        // inner call do nothing.
        const std::string box = std::move(m_heldBox);
        m_heldBox.clear();
        Say(box);
    }
}

void CConsoleOutput::Say(const std::string& line) const {
    SayHeldBox();
    std::FILE* stream = m_bJson ? stderr : stdout;
    std::fprintf(stream, "%s\n", line.c_str());
    Flush(stream);
}

void CConsoleOutput::Error(const std::string& sentence) const {
    SayHeldBox();
    // Pending standard output goes out first, so on a shared terminal the error appears after it.
    Flush(stdout);
    std::fprintf(stderr, "kestrix-flash: %s\n", sentence.c_str());
    Flush(stderr);
}

void CConsoleOutput::JsonLine(const std::string& json) const {
    if (m_bJson) {
        std::fprintf(stdout, "%s\n", json.c_str());
        Flush(stdout);
    }
}

void CConsoleOutput::Write(const std::string& text) const {
    SayHeldBox();
    std::fputs(text.c_str(), stdout);
    Flush(stdout);
}

bool CConsoleOutput::AskYes(const std::string& question,
                            const std::atomic<bool>& interrupted) const {
    Write(question);
    std::string answer;
    if (ReadAnswerLine(answer, interrupted) != EAnswerRead::Line) {
        Write("\n");
        return false;
    }
    // Exact match only: "Yes" or " y" count as no.
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}
