#pragma once

#include <functional>
#include <memory>

#include "LinkDriver.h"
#include "emulator/InProcessGamepad.h"

// An in-process gamepad and the updater's device link built on its backend.
class CInProcessRig : public CLinkDriver {
public:
    explicit CInProcessRig(const std::function<void(CEmulatorOptions&)>& configure = {});
    ~CInProcessRig() override { m_hid.reset(); }  // the link goes before the gamepad

    CInProcessGamepad& Gamepad() { return *m_gamepad; }
    CHid& Hid() override { return *m_hid; }

    // Waits until every request that reached the gamepad is handled and its replies sent.
    bool WaitSettled(uint64_t reportsReceived);

private:
    std::unique_ptr<CInProcessGamepad> m_gamepad;
    std::unique_ptr<CHid> m_hid;
};
