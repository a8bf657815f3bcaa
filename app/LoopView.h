#pragma once

#include <cstdint>
#include <functional>

#include "app/EventLoop.h"
#include "update/ProgressModel.h"
#include "update/UpdateView.h"

// A view whose window thread is a CEventLoop: it carries every operation over to the loop's
// thread and waits, and feeds device events from the loop to a handler. Front ends without a
// toolkit derive from it and implement the On... operations, which always run on the loop.
class CLoopView : public CUpdateView {
public:
    explicit CLoopView(CEventLoop& loop) : m_loop(loop) {}

    // Receives each device event on the loop's thread (usually CUpdateDlg::OnDeviceChange).
    void SetDeviceEventHandler(std::function<void(EHotplugEvent event)> handler);

    void SetTitle(const std::string& title) final;
    void EnableUpdateButton(bool enabled) final;
    void SetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) final;
    void ShowSuccessLabel(bool shown) final;
    void ShowNotice(const std::string& text) final;
    void ShowBusy(bool busy) final;
    void DismissMessageBox() final { OnDismissMessageBox(); }
    EMessageBoxAnswer MessageBox(const std::string& text, const std::string& caption,
                                 EMessageBoxButtons buttons) final;
    std::optional<std::string> ChooseFile(const std::string& folder, const std::string& filterName,
                                          const std::string& pattern) final;
    void DebugOutput(const std::string& text) final;
    void RunOnWindowThread(const std::function<void()>& task) final;
    void CloseWindow() final;
    void WatchDeviceEvents(CHotplugMonitor& monitor) final;
    void ForgetDeviceEvents(CHotplugMonitor& monitor) final;

protected:
    virtual void OnSetTitle(const std::string& title) = 0;
    virtual void OnEnableUpdateButton(bool enabled) = 0;
    virtual void OnSetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) = 0;
    virtual void OnShowSuccessLabel(bool shown) = 0;
    virtual void OnShowNotice(const std::string& text) = 0;
    virtual void OnShowBusy(bool busy) = 0;
    // Boxes of a front end without a toolkit are answered at once; nothing stays open.
    virtual void OnDismissMessageBox() {}
    virtual EMessageBoxAnswer OnMessageBox(const std::string& text, const std::string& caption,
                                           EMessageBoxButtons buttons) = 0;
    virtual std::optional<std::string> OnChooseFile(const std::string& folder,
                                                    const std::string& filterName,
                                                    const std::string& pattern) = 0;
    virtual void OnDebugOutput(const std::string& text) = 0;
    // The window is asked to close; by default the loop ends.
    virtual void OnCloseWindow() { m_loop.Quit(); }

    // Skips EnableUpdateButton and SetProgress calls that would show what is already shown, so
    // that the transfer, which repeats both for every block, makes no trip to the loop thread
    // for them. Off by default: a recording view sees every call.
    void SkipUnchangedStates() { m_bSkipUnchanged = true; }

    CEventLoop& m_loop;

private:
    std::function<void(EHotplugEvent)> m_deviceEventHandler;
    // What the last calls showed; written on the loop thread, read by callers on other threads
    // to skip calls that would change nothing.
    CProgressModel m_shown;
    bool m_bSkipUnchanged = false;
};
