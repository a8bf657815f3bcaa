/*
 * Runs several in-process gamepads behind one backend, each on a link of its own. Listing and
 * opening go through the links in the order the options were given, and a single hot-plug queue is
 * fed by every link.
 */
#include "emulator/InProcessGamepadSet.h"

CInProcessGamepadSet::CInProcessGamepadSet(const std::vector<CEmulatorOptions>& gamepads) {
    for (const CEmulatorOptions& options : gamepads) {
        // The set keeps its own pointer to each link so it can reach the hosts' side without going
        // through the gamepad.
        m_links.push_back(std::make_shared<CInProcessLink>(
            CEmulatorOptions::kVendorId, options.name, options.Location(), options.Serial()));
        m_gamepads.push_back(std::make_unique<CInProcessGamepad>(options, m_links.back()));
    }
}

bool CInProcessGamepadSet::Start(std::string* error) {
    for (const auto& gamepad : m_gamepads) {
        // Stops at the first gamepad that fails; the gamepads before it stay started and plugged
        // in.
        if (!gamepad->Start(error)) {
            return false;
        }
    }
    return true;
}

std::vector<CHidInterfaceInfo> CInProcessGamepadSet::Enumerate() {
    std::vector<CHidInterfaceInfo> all;
    for (const auto& link : m_links) {
        // Each link gives at most one entry, and none while its gamepad is unplugged.
        for (CHidInterfaceInfo& info : link->Enumerate()) {
            all.push_back(std::move(info));
        }
    }
    return all;
}

std::unique_ptr<CHidDevice> CInProcessGamepadSet::OpenAt(const std::string& path,
                                                         const EHidAccess* access,
                                                         EHidOpenError* error) {
    // Starts as NotFound, so an empty set or a path that no link has reports NotFound.
    EHidOpenError result = EHidOpenError::NotFound;
    for (const auto& link : m_links) {
        std::shared_ptr<CInProcessConnection> connection = link->Connect(path, result, access);
        if (connection) {
            if (error != nullptr) {
                *error = EHidOpenError::None;
            }
            return std::make_unique<CInProcessDevice>(link, std::move(connection));
        }
        // Any result other than NotFound means this link's gamepad is at the path but refused the
        // claim, so no later link is tried.
        if (result != EHidOpenError::NotFound) {
            break;  // the gamepad is there, and refused (Busy)
        }
    }
    if (error != nullptr) {
        *error = result;
    }
    return nullptr;
}

std::unique_ptr<CHidDevice> CInProcessGamepadSet::Open(const std::string& path,
                                                       EHidOpenError* error) {
    return OpenAt(path, nullptr, error);
}

std::unique_ptr<CHidDevice> CInProcessGamepadSet::OpenFor(const std::string& path,
                                                          EHidAccess access, EHidOpenError* error) {
    return OpenAt(path, &access, error);
}

std::unique_ptr<CHotplugMonitor> CInProcessGamepadSet::MonitorHotplug(const CNotifyWindow*) {
    // One queue is shared by every link, so its signal fires for an arrival or removal of any
    // gamepad. Links keep only weak pointers, so the registration lasts exactly as long as the
    // returned monitor.
    auto queue = std::make_shared<CHotplugQueue>();
    if (!queue->IsValid()) {
        return nullptr;
    }
    for (const auto& link : m_links) {
        link->Watch(queue);
    }
    return std::make_unique<CInProcessHotplugMonitor>(std::move(queue));
}
