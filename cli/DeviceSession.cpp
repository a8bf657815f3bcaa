#include "DeviceSession.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "device/SystemHidBackend.h"
#include "device/virtualbus/VirtualBusBackend.h"

#ifndef KESTRIX_UDEV_RULE_PATH
#define KESTRIX_UDEV_RULE_PATH "/usr/lib/udev/rules.d/70-kestrix-gamepad.rules"
#endif
const char* const kUdevRulePath = KESTRIX_UDEV_RULE_PATH;

namespace {
int g_signalWriteFd = -1;

void OnSignal(int) {
    CConsoleView::s_bInterrupted = true;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalWriteFd, &byte, 1);
}

std::unique_ptr<CHidBackend> MakeBackend(const CCliOptions& options) {
    if (!options.busDirectory.empty()) {
        return MakeVirtualBusBackend(options.busDirectory);
    }
    return MakeSystemHidBackend();
}
}  // namespace

CDeviceSession::CDeviceSession(const CCliOptions& options, const CConsoleOutput& output)
    : m_options(options), m_output(output), m_view(m_loop, output) {
    m_backend = MakeBackend(options);
    WatchSignals();
}

CDeviceSession::~CDeviceSession() {
    m_dialog.reset();
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    for (int fd : m_signalPipe) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void CDeviceSession::WatchSignals() {
    if (::pipe2(m_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    g_signalWriteFd = m_signalPipe[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a question waiting for an answer is interrupted
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    m_loop.Watch(CWaitable{m_signalPipe[0]}, [this] {
        char drained[16];
        while (::read(m_signalPipe[0], drained, sizeof drained) > 0) {
        }
        if (m_dialog && m_dialog->IsRunActive()) {
            m_output.Say("Stopping after the current block...");
            m_dialog->RequestStop();
        } else {
            m_loop.Quit();
        }
    });
}

bool CDeviceSession::Interrupted() const {
    return CConsoleView::s_bInterrupted;
}

int CDeviceSession::Connect() {
    if (!m_backend) {
        m_output.Error("this build has no support for real HID devices; use --bus DIR.");
        return kExitUsage;
    }
    struct stat bus {};
    if (!m_options.busDirectory.empty() &&
        (::stat(m_options.busDirectory.c_str(), &bus) != 0 || !S_ISDIR(bus.st_mode))) {
        m_output.Error("the bus directory " + m_options.busDirectory +
                       " does not exist; start the emulated gamepad with --bus on it first.");
        return kExitUsage;
    }
    m_dialog = std::make_unique<CUpdateDlg>(m_view, *m_backend);
    m_view.SetDeviceEventHandler([this](EHotplugEvent event) {
        m_dialog->OnHotplugEvent(event);
        if (m_dialog->IsIdentified()) {
            m_loop.Quit();
        }
    });
    m_dialog->OnInitDialog();

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(m_options.waitSeconds);
    bool announced = false;
    while (!m_dialog->IsIdentified() && !Interrupted()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        if (!announced) {
            m_output.Say("Waiting for the gamepad in update mode...");
            announced = true;
        }
        // Without a hot-plug source, look again once a second.
        const bool monitored = m_dialog->Hid().HasHotplugMonitor();
        if (!m_loop.RunFor(monitored ? static_cast<int>(left.count())
                                     : std::min<int>(1000, static_cast<int>(left.count()))) &&
            !monitored) {
            m_dialog->OnDeviceChange(kDeviceArrival, 0);
        }
    }
    if (m_dialog->IsIdentified()) {
        return kExitOk;
    }
    if (Interrupted()) {
        m_output.Error("stopped while waiting for the gamepad.");
        return kExitCancelled;
    }
    ExplainNotFound();
    return kExitDevice;
}

void CDeviceSession::ExplainNotFound() const {
    const CHid& hid = m_dialog->Hid();
    if (hid.IsConnected()) {
        m_output.Error("the gamepad at " + hid.DevicePath() +
                       " did not answer. Unplug it, check that the mode switch is on 'D', plug it "
                       "in again and retry.");
    } else if (hid.DeniedAtLastSearch() || (hid.LastOpenError() == EHidOpenError::AccessDenied)) {
        m_output.Error(
            std::string("the gamepad was found, but access to it was denied. Install the "
                        "udev rule ") +
            kUdevRulePath + ", then unplug and plug in the gamepad again.");
    } else {
        m_output.Error(
            "no gamepad in update mode was found. Move its mode switch to 'D', connect it with the "
            "USB cable and try again (--wait SECONDS waits for it).");
    }
}
