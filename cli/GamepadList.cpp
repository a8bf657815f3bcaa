#include "GamepadList.h"

#include "Console.h"
#include "Formatting.h"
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

std::vector<CHidInterfaceInfo> NamedBy(const std::vector<CHidInterfaceInfo>& present,
                                       const std::string& name) {
    std::vector<CHidInterfaceInfo> named;
    for (const CHidInterfaceInfo& info : present) {
        if (name.empty() || info.path == name || info.location == name || info.serial == name) {
            named.push_back(info);
        }
    }
    return named;
}

std::string AmbiguityText(const std::string& name, const std::vector<CHidInterfaceInfo>& named) {
    std::string which;
    for (const CHidInterfaceInfo& info : named) {
        const char* what = info.path == name       ? "path"
                           : info.location == name ? "location"
                                                   : "serial";
        which += (which.empty() ? "" : ", ") + std::string("the ") + what + " of " +
                 Printable(info.path);
    }
    return Printable(name) + " names " + std::to_string(named.size()) +
           " gamepads in update mode (" + which +
           "); name one by its path or location (see 'kestrix-flash info'). Nothing was sent.";
}

std::vector<std::string> UpdateModePaths(CHidBackend& backend, const std::string& only) {
    std::vector<std::string> paths;
    for (const CHidInterfaceInfo& info : NamedBy(UpdateModeInterfaces(backend), only)) {
        paths.push_back(info.path);
    }
    return paths;
}

CGamepadEntry IdentifyAt(CHidBackend& backend, const CHidInterfaceInfo& gamepad) {
    CGamepadEntry entry = IdentifyAt(backend, gamepad.path);
    entry.location = gamepad.location;
    entry.serial = gamepad.serial;
    return entry;
}

CGamepadEntry IdentifyAt(CHidBackend& backend, const std::string& path) {
    CGamepadEntry entry;
    entry.path = path;
    CHid hid(backend);
    hid.RestrictToPath(path);
    CBootLoader bootLoader(hid);
    if (hid.FindDevice() == 1 && hid.OpenDevice() == 1 && bootLoader.Identify(entry.info) == 1) {
        return entry;
    }
    entry.identification = ExplainUnidentified(hid, path);
    return entry;
}

COutcomeReport ExplainUnidentified(CHid& hid, const std::string& path) {
    const std::string where = Printable(path);
    if (hid.LastOpenError() == EHidOpenError::Busy) {
        return {kExitBusy, "gamepad_busy",
                "another program is updating this gamepad (" + where +
                    "); nothing was sent to it. Wait until that update has ended, then try "
                    "again."};
    }
    if (hid.DeniedAtLastSearch() || hid.LastOpenError() == EHidOpenError::AccessDenied) {
        return {kExitDevice, "access_denied",
                "the gamepad at " + where + " was found, but access to it was denied. " +
                    AccessDeniedAdvice()};
    }
    if (hid.IsConnected() && hid.FindDevice() == 1) {
        return {kExitDevice, "not_answering",
                "the gamepad at " + where +
                    " was found but did not answer. Unplug it, check that the mode switch is on "
                    "'D', plug it in again and retry."};
    }
    return {kExitDevice, "not_found",
            "the gamepad at " + where +
                " left before it could be identified. Plug it in again "
                "and retry."};
}
