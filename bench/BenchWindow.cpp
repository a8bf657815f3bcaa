/*
 * Runs the update dialog on a window thread of its own and drives it from the bench thread: each
 * dialog call hops over through the loop, and the run's end is polled. The view counts boxes with
 * only an OK button, so a run's closing box can be timed without touching the window thread during
 * the transfer.
 */
#include "bench/BenchWindow.h"

#include <future>

#include "bench/AllocationCounter.h"

bool CBenchView::WaitForClosingBox(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    // A count rather than a flag: a closing box shown before the wait started satisfies it at
    // once.
    return m_boxShown.wait_for(lock, limit, [this] { return m_closingBoxes > 0; });
}

EMessageBoxAnswer CBenchView::OnMessageBox(const std::string&, const std::string&,
                                           EMessageBoxButtons buttons) {
    if (buttons == EMessageBoxButtons::Ok) {
        std::lock_guard lock(m_mutex);
        ++m_closingBoxes;
        m_boxShown.notify_all();
    }
    return EMessageBoxAnswer::Ok;
}

CBenchWindow::CBenchWindow(const std::string& package) : m_view(m_loop, package) {
    std::promise<void> bound;
    // bound lives on this stack; the thread uses it only up to set_value, and the wait below keeps
    // the constructor from returning before the loop is bound to the thread.
    m_thread = std::thread([this, &bound] {
        m_loop.BindToCurrentThread();
        MarkAllocationGroup(EAllocationGroup::Window);
        bound.set_value();
        m_loop.Run();
    });
    bound.get_future().wait();
}

CBenchWindow::~CBenchWindow() {
    // The dialog is torn down on the window thread and before the loop quits, since each
    // OnWindowThread needs the loop still running.
    if (m_dialog) {
        // A run still under way stops first, as when the window closes; the worker needs the
        // window thread until then.
        OnWindowThread([this] { m_dialog->RequestStop(); });
        WaitForRunEnd(std::chrono::steady_clock::now() + std::chrono::seconds(60));
        OnWindowThread([this] { m_dialog.reset(); });
    }
    m_loop.Quit();
    m_thread.join();
}

void CBenchWindow::CreateDialog(CHidBackend& backend) {
    OnWindowThread([&] { m_dialog = std::make_unique<CUpdateDlg>(m_view, backend); });
}

bool CBenchWindow::RunUpdate(std::chrono::milliseconds limit,
                             std::chrono::steady_clock::time_point& boxShown) {
    using Clock = std::chrono::steady_clock;
    // One deadline spans the whole run; the box wait gets its own limit, and boxShown is taken
    // even if no box came.
    const Clock::time_point deadline = Clock::now() + limit;
    OnWindowThread([this] { m_dialog->OnUsbUpdate(); });
    // Waiting for the box instead of asking the window thread keeps the transfer undisturbed.
    m_view.WaitForClosingBox(limit);
    boxShown = Clock::now();
    return WaitForRunEnd(deadline);
}

bool CBenchWindow::WaitForRunEnd(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        bool active = true;
        // m_bRunActive is set and cleared on the window thread, so it is read there too, once per
        // 10 ms poll.
        OnWindowThread([&] { active = m_dialog->IsRunActive(); });
        if (!active) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
