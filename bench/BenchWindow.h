#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/EventLoop.h"
#include "app/LoopView.h"
#include "app/UpdateDlg.h"

// A view that costs what a window's operations cost without drawing: each one hops to the
// window thread, stores its value there and returns. The chooser answers with one package and
// every box with OK.
class CBenchView : public CLoopView {
public:
    CBenchView(CEventLoop& loop, std::string package)
        : CLoopView(loop), m_package(std::move(package)) {
        SkipUnchangedStates();
    }

    // Any thread: waits until a box with only an OK button (one that ends a run) has been
    // shown, or `limit` has passed; answers whether one was.
    bool WaitForClosingBox(std::chrono::milliseconds limit);
    // Window thread.
    const std::string& Title() const { return m_title; }
    void ClearTitle() { m_title.clear(); }

protected:
    void OnSetTitle(const std::string& title) override { m_title = title; }
    void OnEnableUpdateButton(bool enabled) override { m_bButton = enabled; }
    void OnSetProgress(int position, uint32_t, uint32_t) override { m_progress = position; }
    void OnShowSuccessLabel(bool shown) override { m_bLabel = shown; }
    void OnShowNotice(const std::string&) override {}
    void OnShowBusy(bool) override {}
    EMessageBoxAnswer OnMessageBox(const std::string& text, const std::string& caption,
                                   EMessageBoxButtons buttons) override;
    std::optional<std::string> OnChooseFile(const std::string&, const std::string&,
                                            const std::string&) override {
        return m_package;
    }
    void OnDebugOutput(const std::string&) override {}
    void OnCloseWindow() override {}

private:
    std::string m_package;
    std::string m_title;
    bool m_bButton = false;
    int m_progress = 0;
    bool m_bLabel = false;
    std::mutex m_mutex;
    std::condition_variable m_boxShown;
    int m_closingBoxes = 0;
};

// The dialog with a bench view on a window thread of its own, as a front end runs it.
class CBenchWindow {
public:
    explicit CBenchWindow(const std::string& package);
    ~CBenchWindow();
    CBenchWindow(const CBenchWindow&) = delete;
    CBenchWindow& operator=(const CBenchWindow&) = delete;

    pthread_t Thread() { return m_thread.native_handle(); }
    // Builds the dialog on the window thread; `backend` must outlive this window.
    void CreateDialog(CHidBackend& backend);

    // Runs `task` on the window thread and waits for it.
    void OnWindowThread(const std::function<void()>& task) { m_loop.Invoke(task); }
    CUpdateDlg& Dialog() { return *m_dialog; }
    CBenchView& View() { return m_view; }

    // Clicks the update button and waits for the run to end, up to `limit`. Answers whether
    // it ended. `boxShown` is when its closing box was shown.
    bool RunUpdate(std::chrono::milliseconds limit,
                   std::chrono::steady_clock::time_point& boxShown);

private:
    bool WaitForRunEnd(std::chrono::steady_clock::time_point deadline);

    CEventLoop m_loop;
    CBenchView m_view;
    std::unique_ptr<CUpdateDlg> m_dialog;
    std::thread m_thread;
};
