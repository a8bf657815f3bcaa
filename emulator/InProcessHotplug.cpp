/*
 * Queues hot-plug events under a mutex and keeps the wake signal set exactly while events wait.
 */
#include "emulator/InProcessHotplug.h"

void CHotplugQueue::Push(EHotplugEvent event) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(event);
    m_signal.Fire();
}

bool CHotplugQueue::Pop(EHotplugEvent& event) {
    std::lock_guard lock(m_mutex);
    if (m_events.empty()) {
        m_signal.Clear();
        return false;
    }
    event = m_events.front();
    m_events.pop_front();
    // Clearing under the same lock as Push means an event pushed in between never has its signal
    // cleared.
    if (m_events.empty()) {
        m_signal.Clear();
    }
    return true;
}
