#pragma once

#include <atomic>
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
    // Set from a signal handler: the next question is answered Cancel.
    static std::atomic<bool> s_bInterrupted;

protected:
    void OnSetTitle(const std::string&) override {}
    void OnEnableUpdateButton(bool) override {}
    void OnSetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) override;
    void OnShowSuccessLabel(bool) override {}
    void OnShowNotice(const std::string&) override {}
    void OnShowBusy(bool) override {}
    EMessageBoxAnswer OnMessageBox(const std::string& text, const std::string& caption,
                                   EMessageBoxButtons buttons) override;
    std::optional<std::string> OnChooseFile(const std::string& folder,
                                            const std::string& filterName,
                                            const std::string& pattern) override;
    void OnDebugOutput(const std::string&) override {}

private:
    EMessageBoxAnswer Confirm(const std::string& question);

    const CConsoleOutput& m_output;
    CProgressPrinter m_progress;
    std::string m_package;
    bool m_bAssumeYes = false;
    bool m_bConfirmationShown = false;
    bool m_bConfirmed = false;
};

// The text of a message box without the blank lines and blanks around it.
std::string Trimmed(const std::string& text);
