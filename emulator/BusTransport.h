#pragma once

#include "device/virtualbus/UniqueFd.h"
#include "device/virtualbus/VirtualBusDevice.h"
#include "emulator/GamepadTransport.h"

// The emulated gamepad on a virtual HID bus: a socket in the bus directory that other
// processes connect to. The engine's thread sleeps in ppoll() on the sockets and an eventfd
// that Wake writes.
class CBusTransport : public CGamepadTransport {
public:
    CBusTransport(const std::string& busDirectory, uint16_t vendorId, const std::string& name);

    // Where hosts see the gamepad plugged in and its serial, from the next plug-in on.
    void SetIdentity(const std::string& location, const std::string& serial) {
        m_device.SetIdentity(location, serial);
    }

    bool Open(std::string& error) override;
    bool PlugIn(uint16_t productId, std::string& error) override;
    void Unplug() override { m_device.Unplug(); }
    void Send(const uint8_t* data, size_t length) override;
    std::string Name() const override;
    std::string Location() const override { return m_device.SocketPath(); }
    void Wait(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> until,
              const ReportSink& sink) override;
    void Wake() override;

private:
    CVirtualBusDevice m_device;
    CUniqueFd m_wake;
};
