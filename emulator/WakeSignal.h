#pragma once

#include <cstdint>

#include "device/HidBackend.h"

// A signal that an event loop can wait on: the read end of a pipe on POSIX (readable while
// fired), a manual-reset event on Windows (signalled while fired). Not locked: its owner
// serializes Fire and Clear.
class CWakeSignal {
public:
    CWakeSignal();
    ~CWakeSignal();
    CWakeSignal(const CWakeSignal&) = delete;
    CWakeSignal& operator=(const CWakeSignal&) = delete;

    // False when the system gave no descriptor or event.
    bool IsValid() const { return m_waitable != CWaitable::kInvalid; }
    CWaitable Waitable() const { return {m_waitable}; }

    void Fire();
    void Clear();

private:
    intptr_t m_waitable = CWaitable::kInvalid;  // what waiters wait on
    intptr_t m_trigger = CWaitable::kInvalid;  // what Fire sets: the pipe's write end, or the event
    bool m_fired = false;
};
