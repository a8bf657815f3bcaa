/*
 * Each On override stores the latest state for its getter and appends one text line to m_events.
 * Scripted behaviour comes from two one-shot hooks and two answer queues that are consumed front
 * first.
 */
#include "RecordingView.h"

#include <utility>

void CRecordingView::OnSetTitle(const std::string& title) {
    m_title = title;
    m_events.push_back("title:" + title);
}

void CRecordingView::OnEnableUpdateButton(bool enabled) {
    m_bButton = enabled;
    m_events.push_back(enabled ? "button:1" : "button:0");
}

void CRecordingView::OnSetProgress(int position, uint32_t, uint32_t) {
    m_progress = position;
    m_events.push_back("progress:" + std::to_string(position));
    // std::exchange clears the hook before calling it, so it fires once even if it causes more
    // progress or sets a new hook. With a threshold of 40, positions 0, 30 and 46 fire it only at
    // 46, and position 0 never fires it.
    if (m_whenProgress && position >= m_progressAt && position > 0) {
        std::exchange(m_whenProgress, nullptr)();
    }
}

void CRecordingView::OnShowSuccessLabel(bool shown) {
    m_bLabel = shown;
    m_events.push_back(shown ? "label:1" : "label:0");
}

void CRecordingView::OnShowBusy(bool busy) {
    m_events.push_back(busy ? "busy:1" : "busy:0");
}

void CRecordingView::OnShowNotice(const std::string& text) {
    m_events.push_back("notice:" + text);
}

EMessageBoxAnswer CRecordingView::OnMessageBox(const std::string& text, const std::string& caption,
                                               EMessageBoxButtons buttons) {
    // Any value other than the three named ones gets the warning yes/no prefix.
    const char* kind = buttons == EMessageBoxButtons::Ok         ? "ok:"
                       : buttons == EMessageBoxButtons::OkCancel ? "okcancel:"
                       : buttons == EMessageBoxButtons::OkCancelDefaultCancel
                           ? "okcancel,default cancel:"
                           : "warning,yesno,default no:";
    m_events.push_back(std::string("box:") + kind + caption + ":" + text);
    // With nothing queued, every box is answered Ok.
    if (m_boxAnswers.empty()) {
        return EMessageBoxAnswer::Ok;
    }
    // The answer is taken off the queue before it runs, so a box it opens gets the next queued
    // answer.
    const std::function<EMessageBoxAnswer()> answer = std::move(m_boxAnswers.front());
    m_boxAnswers.pop_front();
    return answer();
}

std::optional<std::string> CRecordingView::OnChooseFile(const std::string& folder,
                                                        const std::string& filterName,
                                                        const std::string& pattern) {
    m_events.push_back("chooser:" + folder + "|" + filterName + "|" + pattern);
    if (m_whileChoosing) {
        // The hook runs before the answer is taken, while the chooser counts as open.
        std::exchange(m_whileChoosing, nullptr)();
    }
    // An empty queue means the chooser was cancelled.
    if (m_chooserAnswers.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> answer = m_chooserAnswers.front();
    m_chooserAnswers.pop_front();
    return answer;
}

void CRecordingView::OnDebugOutput(const std::string& text) {
    m_events.push_back("debug:" + text);
}
