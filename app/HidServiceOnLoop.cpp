/*
 * Watches the service's waitable for this object's lifetime, so each firing updates the service on
 * the loop thread; without a valid waitable the owner polls instead.
 */
#include "app/HidServiceOnLoop.h"

CHidServiceOnLoop::CHidServiceOnLoop(CEventLoop& loop, CHidService& service)
    : m_loop(loop), m_service(service), m_waitable(service.Waitable()) {
    if (m_waitable.IsValid()) {
        m_loop.Watch(m_waitable, [this] { m_service.Update(); });
    }
}

CHidServiceOnLoop::~CHidServiceOnLoop() {
    if (m_waitable.IsValid()) {
        m_loop.Unwatch(m_waitable);
    }
}

void CHidServiceOnLoop::PollWithoutWaitable() {
    if (!m_waitable.IsValid()) {
        m_service.Update();
    }
}
