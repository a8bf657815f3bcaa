/*
 * Plays the dialog's view on a terminal: the loop's requests for a file, a confirmation, progress,
 * busy state and message boxes become lines on the console output. Confirm sets m_bConfirmed,
 * which OnSetProgress needs before it starts the bar, so nothing is drawn before the user agreed.
 * Each informational box finishes the bar, is held by the output for TakeBox and kept in
 * m_lastBoxText.
 */
#include "ConsoleView.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "CliTexts.h"
#include "Console.h"
#include "Formatting.h"
#include "Json.h"
#include "StopSignals.h"

// Only spaces, CR and LF are trimmed, not tabs; "\n  Done.\r\n" gives "Done.", and text of blanks
// only gives an empty string.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \r\n") - first + 1);
}

bool DebugOutputWanted() {
    const char* value = std::getenv("KESTRIX_DEBUG");
    // Any other value, "00" or "false" included, turns debug output on.
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

CConsoleView::CConsoleView(CEventLoop& loop, const CConsoleOutput& output)
    : CLoopView(loop),
      m_output(output),
      m_progress(output, StandardOutputIsTerminal()),
      m_bDebugOutput(DebugOutputWanted()) {
    SkipUnchangedStates();
}

void CConsoleView::OnDebugOutput(const std::string& text) {
    if (!m_bDebugOutput) {
        return;
    }
    // Ends the bar's line so the debug text starts on a line of its own.
    m_progress.BreakLine();
    const bool ended = !text.empty() && text.back() == '\n';
    std::fprintf(stderr, ended ? "%s" : "%s\n", text.c_str());
    std::fflush(stderr);
}

std::optional<std::string> CConsoleView::OnChooseFile(const std::string&, const std::string&,
                                                      const std::string&) {
    // No package on the command line answers like a cancelled file chooser.
    if (m_package.empty()) {
        return std::nullopt;
    }
    return m_package;
}

void CConsoleView::OnSetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) {
    // The bar starts with the transfer, after the user agreed, and only once: a block
    // acknowledged after a stop was announced must not draw it again under that line. The
    // reset after the transfer draws nothing.
    if (!m_bProgressStarted && m_bConfirmed && bytesTotal > 0) {
        m_progress.Start(bytesTotal);
        m_bProgressStarted = true;
    }
    // A total of 0, the reset after the transfer, never reaches Update.
    if (m_progress.Active() && bytesTotal > 0) {
        m_progress.Update(position, bytesDone);
    }
}

EMessageBoxAnswer CConsoleView::OnMessageBox(const std::string& text, const std::string&,
                                             EMessageBoxButtons buttons) {
    // Any box with more than an Ok button is taken as the update's question.
    if (buttons != EMessageBoxButtons::Ok) {
        return Confirm(Trimmed(text));
    }
    // The bar's line is ended before the box text so the text starts on a fresh line.
    m_progress.Finish();
    m_lastBoxText = Trimmed(text);
    m_output.SayBox(m_lastBoxText);
    m_output.JsonLine(CJsonObject().Add("event", "message").Add("text", m_lastBoxText).Text());
    return EMessageBoxAnswer::Ok;
}

void CConsoleView::OnShowBusy(bool busy) {
    // In JSON mode the erasing line is left out.
    if (busy && !m_output.Json()) {
        m_progress.Finish();
        m_output.Say(CliText(kCliErasing));
    }
}

EMessageBoxAnswer CConsoleView::Confirm(const std::string& question) {
    m_bConfirmationShown = true;
    m_output.Say(question);
    m_output.JsonLine(CJsonObject().Add("event", "confirm").Add("text", question).Text());
    const std::atomic<bool>& interrupted = CStopSignals::QuestionInterrupted();
    // With --yes the question is still printed and sent as a confirm event, but an interruption
    // that came first still cancels.
    bool yes = m_bAssumeYes && !interrupted;
    if (!m_bAssumeYes && !interrupted) {
        yes = m_output.AskYes(CliText(kCliUpdateNow), interrupted);
    }
    if (!yes) {
        return EMessageBoxAnswer::Cancel;
    }
    m_output.Say(CliText(kCliUpdating));
    // Marked before Ok is returned so that a standard output failing from here on does not change
    // the update's outcome.
    m_output.TransferBegins();
    m_bConfirmed = true;
    return EMessageBoxAnswer::Ok;
}
