#pragma once

#include <functional>
#include <memory>
#include <string>

#include "LinkDriver.h"
#include "common/TempFolder.h"
#include "device/virtualbus/VirtualBusBackend.h"
#include "emulator/GamepadEmulator.h"

// One emulated gamepad on a fresh bus, and the updater's device link to it.
class CEmulatorRig : public CLinkDriver {
public:
    explicit CEmulatorRig(const std::function<void(CEmulatorOptions&)>& configure = {});

    CGamepadEmulator& Emulator() { return *m_emulator; }
    CHid& Hid() override { return m_hid; }
    CVirtualBusBackend& Backend() { return m_backend; }
    const CTempFolder& Bus() const { return m_bus; }

    // Waits until every request that reached the gamepad is handled and its replies sent.
    bool WaitSettled(uint64_t reportsReceived);

private:
    CTempFolder m_bus;
    CVirtualBusBackend m_backend{m_bus.Path()};
    CHid m_hid{m_backend};
    std::unique_ptr<CGamepadEmulator> m_emulator;
};
