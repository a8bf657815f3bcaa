/*
 * Builds the dialog on a window thread of its own that runs an event loop, and sends every dialog
 * call and view read through OnWindowThread, which runs the task there and waits. The getters copy
 * view state out on that thread, so a test thread never reads the view directly. The constructor
 * and destructor order their steps around that loop.
 */
#include "DialogHarness.h"

#include <future>

CDialogHarness::CDialogHarness(CHidBackend& backend) {
    // The constructor waits on this promise, so the OnWindowThread call below runs only once the
    // loop is bound to the window thread.
    std::promise<void> bound;
    m_windowThread = std::thread([this, &bound] {
        m_loop.BindToCurrentThread();
        bound.set_value();
        m_loop.Run();
    });
    bound.get_future().wait();
    // The dialog is created on the window thread, and device events from the view are forwarded to
    // it there.
    OnWindowThread([&] {
        m_dialog = std::make_unique<CUpdateDlg>(m_view, backend);
        m_view.SetDeviceEventHandler(
            [this](EHotplugEvent event) { m_dialog->OnHotplugEvent(event); });
    });
}

// The run is waited out first, for up to the default 60 s. The dialog is then reset on its own
// thread while the loop still runs. Only after that is the loop quit and the thread joined.
CDialogHarness::~CDialogHarness() {
    WaitForRunEnd();
    OnWindowThread([&] { m_dialog.reset(); });
    m_loop.Quit();
    m_windowThread.join();
}

void CDialogHarness::Init() {
    OnWindowThread([&] { m_dialog->OnInitDialog(); });
}

void CDialogHarness::Click() {
    OnWindowThread([&] { m_dialog->OnUsbUpdate(); });
}

void CDialogHarness::DeviceEvent(uint32_t eventType) {
    OnWindowThread([&] { m_dialog->OnDeviceChange(eventType, 0); });
}

// Polls every 5 ms. A missing dialog counts as no active run. False comes only when a check after
// the deadline still finds the run active.
bool CDialogHarness::WaitForRunEnd(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool active = false;
        OnWindowThread([&] { active = m_dialog && m_dialog->IsRunActive(); });
        if (!active) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<std::string> CDialogHarness::Events() {
    std::vector<std::string> events;
    OnWindowThread([&] { events = m_view.events(); });
    return events;
}

std::string CDialogHarness::Title() {
    std::string title;
    OnWindowThread([&] { title = m_view.title(); });
    return title;
}

bool CDialogHarness::ButtonEnabled() {
    bool enabled = false;
    OnWindowThread([&] { enabled = m_view.buttonEnabled(); });
    return enabled;
}

int CDialogHarness::Progress() {
    int progress = 0;
    OnWindowThread([&] { progress = m_view.progress(); });
    return progress;
}

bool CDialogHarness::LabelShown() {
    bool shown = false;
    OnWindowThread([&] { shown = m_view.labelShown(); });
    return shown;
}
