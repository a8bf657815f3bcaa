#include "GamepadList.h"

#include "CliTexts.h"
#include "Console.h"
#include "Formatting.h"
#include "protocol/BootLoader.h"
#include "update/OutcomeText.h"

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
    enum { kPathOf, kLocationOf, kSerialOf, kWays };
    const std::vector<std::string> ways = CliWords(kCliNamedBy, kWays);
    std::string which;
    for (const CHidInterfaceInfo& info : named) {
        const int way = info.path == name       ? kPathOf
                        : info.location == name ? kLocationOf
                                                : kSerialOf;
        which = ListWith(
            which, WithPlaceholder(ways[static_cast<size_t>(way)], "path", Printable(info.path)));
    }
    return CliText(
        kCliAmbiguousDevice,
        {{"name", Printable(name)}, {"count", std::to_string(named.size())}, {"which", which}});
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
        return {kExitBusy, "gamepad_busy", CliText(kCliGamepadBusyAt, {{"path", where}})};
    }
    if (hid.DeniedAtLastSearch() || hid.LastOpenError() == EHidOpenError::AccessDenied) {
        return {kExitDevice, "access_denied",
                CliText(kCliAccessDeniedAt, {{"path", where}, {"advice", AccessDeniedAdvice()}})};
    }
    if (hid.IsConnected() && hid.FindDevice() == 1) {
        return {kExitDevice, "not_answering", CliText(kCliNotAnsweringAt, {{"path", where}})};
    }
    return {kExitDevice, "not_found", CliText(kCliLeftBeforeIdentifiedAt, {{"path", where}})};
}
