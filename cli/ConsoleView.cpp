#include "ConsoleView.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Json.h"

std::atomic<bool> CConsoleView::s_bInterrupted{false};

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \r\n") - first + 1);
}

CConsoleView::CConsoleView(CEventLoop& loop, const CConsoleOutput& output)
    : CLoopView(loop), m_output(output), m_progress(output, ::isatty(STDOUT_FILENO) == 1) {
    SkipUnchangedStates();
}

std::optional<std::string> CConsoleView::OnChooseFile(const std::string&, const std::string&,
                                                      const std::string&) {
    if (m_package.empty()) {
        return std::nullopt;
    }
    return m_package;
}

void CConsoleView::OnSetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) {
    // The bar starts with the transfer, after the user agreed; the reset after it draws nothing.
    if (!m_progress.Active() && m_bConfirmed && bytesTotal > 0) {
        m_progress.Start(bytesTotal);
    }
    if (m_progress.Active() && bytesTotal > 0) {
        m_progress.Update(position, bytesDone);
    }
}

EMessageBoxAnswer CConsoleView::OnMessageBox(const std::string& text, const std::string&,
                                             EMessageBoxButtons buttons) {
    if (buttons != EMessageBoxButtons::Ok) {
        return Confirm(Trimmed(text));
    }
    m_progress.Finish();
    m_output.Say(Trimmed(text));
    m_output.JsonLine(CJsonObject().Add("event", "message").Add("text", Trimmed(text)).Text());
    return EMessageBoxAnswer::Ok;
}

namespace {
// One line from standard input; false at its end, on an error or when interrupted.
bool ReadAnswer(std::string& line) {
    line.clear();
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR && !CConsoleView::s_bInterrupted) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        line += c;
    }
}
}  // namespace

EMessageBoxAnswer CConsoleView::Confirm(const std::string& question) {
    m_bConfirmationShown = true;
    m_output.Say(question);
    m_output.JsonLine(CJsonObject().Add("event", "confirm").Add("text", question).Text());
    bool yes = m_bAssumeYes;
    if (!yes) {
        std::fputs("Update the gamepad now? [y/N] ", stdout);
        std::fflush(stdout);
        std::string answer;
        const bool answered = ReadAnswer(answer) && !s_bInterrupted;
        if (!answered) {
            std::fputs("\n", stdout);
        }
        yes = answered && (answer == "y" || answer == "Y" || answer == "yes" || answer == "YES");
    }
    if (!yes) {
        return EMessageBoxAnswer::Cancel;
    }
    m_output.Say("Updating. Do not unplug the gamepad or stop this program until it has finished.");
    m_bConfirmed = true;
    return EMessageBoxAnswer::Ok;
}
