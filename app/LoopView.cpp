/*
 * Carries each view operation over to the loop thread with Invoke, which returns only after the
 * On... override has run there. The lambdas can therefore capture arguments and result variables
 * by reference, and answers such as MessageBox's come back through those locals. CloseWindow alone
 * posts without waiting. m_shown records what the overrides last showed, so that, once
 * SkipUnchangedStates is on, the button and progress calls return early on the caller's thread.
 */
#include "app/LoopView.h"

#include "device/HidBackend.h"

void CLoopView::SetDeviceEventHandler(std::function<void(EHotplugEvent)> handler) {
    m_deviceEventHandler = std::move(handler);
}

void CLoopView::SetTitle(const std::string& title) {
    // The reference to `title` stays valid because Invoke waits until the task has run.
    m_loop.Invoke([&] { OnSetTitle(title); });
}

// The transfer repeats both for every block. What is already shown needs no trip to the loop
// thread: each trip costs the worker a wake-up of that thread and a wait for it.
void CLoopView::EnableUpdateButton(bool enabled) {
    // Reads m_shown on the caller's thread; only the loop thread writes it, inside the tasks
    // below.
    if (m_bSkipUnchanged && m_shown.ShowsButton(enabled)) {
        return;
    }
    m_loop.Invoke([&] {
        OnEnableUpdateButton(enabled);
        m_shown.ShowButton(enabled);
    });
}

void CLoopView::SetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) {
    if (m_bSkipUnchanged && m_shown.ShowsProgress(position, bytesTotal)) {
        return;
    }
    // Two pointers captured: the task fits std::function's own storage and allocates nothing.
    const struct {
        int position;
        uint32_t done;
        uint32_t total;
    } progress{position, bytesDone, bytesTotal};
    m_loop.Invoke([this, &progress] {
        OnSetProgress(progress.position, progress.done, progress.total);
        // Recorded after the override has run, so the next call is compared with what was really
        // shown.
        m_shown.ShowProgress(progress.position, progress.done, progress.total);
    });
}

void CLoopView::ShowSuccessLabel(bool shown) {
    m_loop.Invoke([&] { OnShowSuccessLabel(shown); });
}

void CLoopView::ShowNotice(const std::string& text) {
    m_loop.Invoke([&] { OnShowNotice(text); });
}

void CLoopView::ShowBusy(bool busy) {
    m_loop.Invoke([&] {
        OnShowBusy(busy);
        m_shown.ShowBusy(busy);  // the bar's position is no longer what was shown
    });
}

EMessageBoxAnswer CLoopView::MessageBox(const std::string& text, const std::string& caption,
                                        EMessageBoxButtons buttons) {
    EMessageBoxAnswer answer = EMessageBoxAnswer::Cancel;
    m_loop.Invoke([&] { answer = OnMessageBox(text, caption, buttons); });
    return answer;
}

std::optional<std::string> CLoopView::ChooseFile(const std::string& folder,
                                                 const std::string& filterName,
                                                 const std::string& pattern) {
    std::optional<std::string> chosen;
    m_loop.Invoke([&] { chosen = OnChooseFile(folder, filterName, pattern); });
    return chosen;
}

void CLoopView::DebugOutput(const std::string& text) {
    m_loop.Invoke([&] { OnDebugOutput(text); });
}

void CLoopView::RunOnWindowThread(const std::function<void()>& task) {
    m_loop.Invoke(task);
}

void CLoopView::CloseWindow() {
    // Posted, not invoked: the caller does not wait, and by default the loop ends after the round
    // that runs this task.
    m_loop.Post([this] { OnCloseWindow(); });
}

void CLoopView::WatchDeviceEvents(CHotplugMonitor& monitor) {
    // The monitor is captured by reference and must stay alive until ForgetDeviceEvents unwatches
    // it.
    m_loop.Watch(monitor.Waitable(), [this, &monitor] {
        EHotplugEvent event;
        // One firing takes every event waiting; without a handler they are read and dropped.
        while (monitor.NextEvent(event)) {
            if (m_deviceEventHandler) {
                m_deviceEventHandler(event);
            }
        }
    });
}

void CLoopView::ForgetDeviceEvents(CHotplugMonitor& monitor) {
    m_loop.Unwatch(monitor.Waitable());
}
