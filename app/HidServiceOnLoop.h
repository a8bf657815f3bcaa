#pragma once

#include "app/EventLoop.h"
#include "device/HidService.h"

// Hooks a device service into a CEventLoop: the service's waitable wakes the loop, which then
// updates the service (and so tells its observers), on the loop's thread. Loop thread only;
// the service outlives it.
class CHidServiceOnLoop {
public:
    CHidServiceOnLoop(CEventLoop& loop, CHidService& service);
    ~CHidServiceOnLoop();
    CHidServiceOnLoop(const CHidServiceOnLoop&) = delete;
    CHidServiceOnLoop& operator=(const CHidServiceOnLoop&) = delete;

    // For a service without a waitable, lists again and tells what changed: call it at each
    // round of the loop. Does nothing when the waitable wakes the loop.
    void PollWithoutWaitable();

private:
    CEventLoop& m_loop;
    CHidService& m_service;
    CWaitable m_waitable;
};
