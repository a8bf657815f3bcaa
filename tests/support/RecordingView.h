#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/LoopView.h"

// A view that records what the dialog shows, as lines such as "title:Kestrix Update v2.10",
// "button:0", "progress:46", "label:1", "box:okcancel:<text>" ("box:okcancel,default
// cancel:<text>" for a question whose default is Cancel), "dismiss", "busy:1", "notice:<text>",
// "chooser:<folder>|<filter>|<pattern>", "debug:<text>", and answers the chooser and message
// boxes from scripted answers.
class CRecordingView : public CLoopView {
public:
    using CLoopView::CLoopView;

    // Answers for the next choosers (nullopt = cancelled) and boxes; by default the chooser is
    // cancelled and every box answered Ok.
    void QueueChooserAnswer(std::optional<std::string> path) { m_chooserAnswers.push_back(path); }
    void QueueBoxAnswer(EMessageBoxAnswer answer) {
        m_boxAnswers.push_back([answer] { return answer; });
    }
    // The next box is answered by `answer`, run on the loop thread while the box is "open".
    void QueueBoxAction(std::function<EMessageBoxAnswer()> answer) {
        m_boxAnswers.push_back(std::move(answer));
    }
    // Runs the loop for a while, as a modal box does while it is open. Loop thread only.
    void RunLoopFor(int milliseconds) { m_loop.RunFor(milliseconds); }
    // Runs while the chooser is "open", as what the user does meanwhile (unplugging, say).
    void WhileChoosing(std::function<void()> action) { m_whileChoosing = std::move(action); }
    // Runs once when the bar first reaches `position` or more during a transfer.
    void WhenProgressReaches(int position, std::function<void()> action) {
        m_progressAt = position;
        m_whenProgress = std::move(action);
    }

    // Loop thread only (use CDialogHarness::Events from other threads).
    const std::vector<std::string>& events() const { return m_events; }
    std::string title() const { return m_title; }
    bool buttonEnabled() const { return m_bButton; }
    int progress() const { return m_progress; }
    bool labelShown() const { return m_bLabel; }
    int closeRequests() const { return m_closeRequests; }

protected:
    void OnSetTitle(const std::string& title) override;
    void OnEnableUpdateButton(bool enabled) override;
    void OnSetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) override;
    void OnShowSuccessLabel(bool shown) override;
    void OnShowNotice(const std::string& text) override;
    void OnShowBusy(bool busy) override;
    EMessageBoxAnswer OnMessageBox(const std::string& text, const std::string& caption,
                                   EMessageBoxButtons buttons) override;
    std::optional<std::string> OnChooseFile(const std::string& folder,
                                            const std::string& filterName,
                                            const std::string& pattern) override;
    void OnDebugOutput(const std::string& text) override;
    void OnCloseWindow() override { ++m_closeRequests; }
    void OnDismissMessageBox() override { m_events.push_back("dismiss"); }

private:
    std::vector<std::string> m_events;
    std::deque<std::optional<std::string>> m_chooserAnswers;
    std::function<void()> m_whileChoosing;
    int m_progressAt = 0;
    std::function<void()> m_whenProgress;
    std::deque<std::function<EMessageBoxAnswer()>> m_boxAnswers;
    std::string m_title;
    bool m_bButton = false;
    int m_progress = 0;
    bool m_bLabel = false;
    int m_closeRequests = 0;
};
