#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "device/HidBackend.h"
#include "emulator/WakeSignal.h"

// Arrivals and removals waiting for one hot-plug registration on the in-process link. The link
// pushes from the gamepad's thread; the window thread waits on the signal and pops. Its signal
// fires while events wait.
class CHotplugQueue {
public:
    bool IsValid() const { return m_signal.IsValid(); }
    CWaitable Waitable() const { return m_signal.Waitable(); }

    void Push(EHotplugEvent event);
    // False when none waits.
    bool Pop(EHotplugEvent& event);

private:
    std::mutex m_mutex;
    std::deque<EHotplugEvent> m_events;
    CWakeSignal m_signal;
};

// The host's registration: it owns the queue that the link feeds as long as it lives.
class CInProcessHotplugMonitor : public CHotplugMonitor {
public:
    explicit CInProcessHotplugMonitor(std::shared_ptr<CHotplugQueue> queue)
        : m_queue(std::move(queue)) {}

    CWaitable Waitable() const override { return m_queue->Waitable(); }
    bool NextEvent(EHotplugEvent& event) override { return m_queue->Pop(event); }

private:
    std::shared_ptr<CHotplugQueue> m_queue;
};
