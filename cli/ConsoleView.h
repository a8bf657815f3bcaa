#pragma once

#include <string>

#include "ConsoleOutput.h"
#include "ProgressPrinter.h"
#include "app/LoopView.h"

// The dialog's window on a terminal: the chosen file comes from the command line, the
// confirmation is printed and asked as a yes/no question (or answered by --yes), progress is
// a bar or lines, message boxes are printed.
class CConsoleView : public CLoopView {
public:
    CConsoleView(CEventLoop& loop, const CConsoleOutput& output);

    void SetPackage(const std::string& path) { m_package = path; }
    void SetAssumeYes(bool yes) { m_bAssumeYes = yes; }

    bool ConfirmationShown() const { return m_bConfirmationShown; }
    // True once the user agreed to the update: the gamepad may be told to begin. Loop thread.
    bool Confirmed() const { return m_bConfirmed; }
    // Ends the progress bar's line, so that a message printed now starts on a line of its own.
    void BreakProgressLine() { m_progress.Finish(); }
    // The text of the last message box shown, for outcomes that only the box describes.
    const std::string& LastBoxText() const { return m_lastBoxText; }

protected:
    void OnSetTitle(const std::string&) override {}
    void OnEnableUpdateButton(bool) override {}
    void OnSetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) override;
    void OnShowSuccessLabel(bool) override {}
    void OnShowNotice(const std::string&) override {}
    void OnShowBusy(bool busy) override;
    EMessageBoxAnswer OnMessageBox(const std::string& text, const std::string& caption,
                                   EMessageBoxButtons buttons) override;
    std::optional<std::string> OnChooseFile(const std::string& folder,
                                            const std::string& filterName,
                                            const std::string& pattern) override;
    // Debug lines go to standard error when the environment variable KESTRIX_DEBUG is set
    // (not to "" or "0"); they start a line of their own under a progress bar.
    bool WantsDebugOutput() const override { return m_bDebugOutput; }
    void OnDebugOutput(const std::string& text) override;

private:
    EMessageBoxAnswer Confirm(const std::string& question);

    const CConsoleOutput& m_output;
    CProgressPrinter m_progress;
    std::string m_package;
    std::string m_lastBoxText;
    bool m_bAssumeYes = false;
    bool m_bConfirmationShown = false;
    bool m_bConfirmed = false;
    bool m_bProgressStarted = false;
    const bool m_bDebugOutput;
};

// True when the environment variable KESTRIX_DEBUG asks for debug lines (set, not "" or "0").
bool DebugOutputWanted();

// The text of a message box without the blank lines and blanks around it.
std::string Trimmed(const std::string& text);
