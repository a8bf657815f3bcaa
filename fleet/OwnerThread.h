#pragma once

#include <functional>

// The thread that owns a fleet (the front end's window or loop thread): every event of the
// fleet reaches its observer there, and the runs' workers carry their calls over to it.
class COwnerThread {
public:
    virtual ~COwnerThread() = default;

    // Runs `task` on the owner's thread and waits for it; directly when called there. Any
    // thread; allocates nothing (the transfer calls it).
    virtual void Invoke(const std::function<void()>& task) = 0;
    // Carries out what the workers hand over, and the front end's own events, for up to `ms`
    // or until the front end ends the wait. Owner's thread.
    virtual void Serve(int ms) = 0;
    // Runs `start`, which starts a run's worker, so that the worker inherits what the owner
    // wants of its threads (the command line keeps stop signals away from workers).
    virtual void StartWorker(const std::function<void()>& start) { start(); }
};
