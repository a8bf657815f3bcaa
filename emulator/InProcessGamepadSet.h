#pragma once

#include <memory>
#include <string>
#include <vector>

#include "emulator/InProcessGamepad.h"

// Several emulated gamepads in this process behind one backend, as several gamepads plugged into
// one computer: Enumerate lists every one that is plugged in (in the order they were given),
// Open reaches the one at the path, and one hot-plug registration hears them all. For programs
// and tests that need several gamepads where there is no virtual bus (Windows).
class CInProcessGamepadSet : public CHidBackend {
public:
    // Each gamepad's options; their names (and so their paths) must differ.
    explicit CInProcessGamepadSet(const std::vector<CEmulatorOptions>& gamepads);

    // Starts every gamepad, plugged in. False, with the reason in `error`, when one cannot.
    bool Start(std::string* error = nullptr);

    size_t Size() const { return m_gamepads.size(); }
    CInProcessGamepad& Gamepad(size_t index) { return *m_gamepads[index]; }

    std::vector<CHidInterfaceInfo> Enumerate() override;
    std::unique_ptr<CHidDevice> Open(const std::string& path,
                                     EHidOpenError* error = nullptr) override;
    std::unique_ptr<CHidDevice> OpenFor(const std::string& path, EHidAccess access,
                                        EHidOpenError* error = nullptr) override;
    std::unique_ptr<CHotplugMonitor> MonitorHotplug(const CNotifyWindow* window) override;

private:
    std::unique_ptr<CHidDevice> OpenAt(const std::string& path, const EHidAccess* access,
                                       EHidOpenError* error);

    std::vector<std::shared_ptr<CInProcessLink>> m_links;
    std::vector<std::unique_ptr<CInProcessGamepad>> m_gamepads;
};
