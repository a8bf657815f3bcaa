/*
 * Lists the gamepads in update mode and identifies one of them. UpdateModeInterfaces filters the
 * backend's listing by vendor and update-mode product id. ProbeGamepad opens a link restricted to
 * one path and asks through the boot loader.
 */
#include "fleet/GamepadProbe.h"

#include "device/Hid.h"
#include "protocol/BootLoader.h"

std::vector<CHidInterfaceInfo> UpdateModeInterfaces(CHidBackend& backend) {
    std::vector<CHidInterfaceInfo> found;
    for (CHidInterfaceInfo& info : backend.Enumerate()) {
        if (info.vendorId == CHid::kVendorId && info.productId == CHid::kUpdateModeProductId) {
            found.push_back(std::move(info));
        }
    }
    return found;
}

bool ProbeGamepad(CHidBackend& backend, const std::string& path, DeviceInfo& info,
                  EGamepadOutcome& why) {
    CHid hid(backend);
    hid.RestrictToPath(path);
    CBootLoader bootLoader(hid);
    // The chain stops at the first step that does not answer 1, so `why` reads the state that step
    // left.
    if (hid.FindDevice() == 1 && hid.OpenDevice() == 1 && bootLoader.Identify(info) == 1) {
        return true;
    }
    why = UnidentifiedOutcome(hid);
    return false;
}
