#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RecordingView.h"
#include "app/EventLoop.h"
#include "app/UpdateDlg.h"

// A dialog with a recording view and a window thread of its own, as a front end runs it. Every
// call to the dialog goes through the window thread; the update run gets its worker as usual.
class CDialogHarness {
public:
    explicit CDialogHarness(CHidBackend& backend);
    ~CDialogHarness();

    // Runs `task` on the window thread and waits.
    void OnWindowThread(const std::function<void()>& task) { m_loop.Invoke(task); }

    void Init();
    void Click();
    void DeviceEvent(uint32_t eventType);
    // Waits until the update run has ended; false when it has not within `limit`.
    bool WaitForRunEnd(std::chrono::milliseconds limit = std::chrono::seconds(60));

    std::vector<std::string> Events();
    std::string Title();
    bool ButtonEnabled();
    int Progress();
    bool LabelShown();

    CRecordingView& view() { return m_view; }
    CUpdateDlg& dialog() { return *m_dialog; }

private:
    CEventLoop m_loop;
    CRecordingView m_view{m_loop};
    std::unique_ptr<CUpdateDlg> m_dialog;
    std::thread m_windowThread;
};
