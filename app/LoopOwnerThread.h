#pragma once

#include "app/EventLoop.h"
#include "fleet/OwnerThread.h"

// A fleet owned by the thread of a CEventLoop (the console, tests): the workers' calls are
// carried over to the loop, which Serve runs.
class CLoopOwnerThread : public COwnerThread {
public:
    explicit CLoopOwnerThread(CEventLoop& loop) : m_loop(loop) {}

    void Invoke(const std::function<void()>& task) override { m_loop.Invoke(task); }
    void Serve(int ms) override { m_loop.RunFor(ms); }

private:
    CEventLoop& m_loop;
};
