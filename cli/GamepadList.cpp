/*
 * Turns the interfaces in update mode into named selections and identifications. It filters the
 * listed interfaces by the name given to --device, and says which ways an ambiguous name matched.
 * Each gamepad is probed into a CGamepadEntry, and every failed probe becomes an outcome report
 * with an exit code and a stable name.
 */
#include "GamepadList.h"

#include "CliTexts.h"
#include "Console.h"
#include "Formatting.h"
#include "update/OutcomeText.h"

std::vector<CHidInterfaceInfo> NamedBy(const std::vector<CHidInterfaceInfo>& present,
                                       const std::string& name) {
    std::vector<CHidInterfaceInfo> named;
    for (const CHidInterfaceInfo& info : present) {
        // An empty name keeps every interface, in the listed order.
        if (name.empty() || CGamepadIdentity(info).IsNamedBy(name)) {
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
        // A match is attributed to the path first, then the location. Anything else must have
        // matched by serial, since NamedBy only keeps those three kinds of match.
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
    // The path-only overload cannot know location or serial, so they are copied from the listing
    // after the probe.
    CGamepadEntry entry = IdentifyAt(backend, gamepad.path);
    entry.location = gamepad.location;
    entry.serial = gamepad.serial;
    return entry;
}

CGamepadEntry IdentifyAt(CHidBackend& backend, const std::string& path) {
    CGamepadEntry entry;
    entry.path = path;
    // Starts as Gone, which lands in the not_found branch below unless the probe records another
    // reason.
    EGamepadOutcome why = EGamepadOutcome::Gone;
    if (!ProbeGamepad(backend, path, entry.info, why)) {
        entry.identification = ExplainUnidentified(why, path);
    }
    return entry;
}

COutcomeReport ExplainUnidentified(CHid& hid, const std::string& path) {
    return ExplainUnidentified(UnidentifiedOutcome(hid), path);
}

COutcomeReport ExplainUnidentified(EGamepadOutcome why, const std::string& path) {
    const std::string where = Printable(path);
    // Only Busy maps to kExitBusy. Gone and any outcome not listed fall to not_found with the
    // device exit code.
    switch (why) {
        case EGamepadOutcome::Busy:
            return {kExitBusy, "gamepad_busy", CliText(kCliGamepadBusyAt, {{"path", where}})};
        case EGamepadOutcome::AccessDenied:
            return {
                kExitDevice, "access_denied",
                CliText(kCliAccessDeniedAt, {{"path", where}, {"advice", AccessDeniedAdvice()}})};
        case EGamepadOutcome::NotAnswering:
            return {kExitDevice, "not_answering", CliText(kCliNotAnsweringAt, {{"path", where}})};
        default:
            return {kExitDevice, "not_found",
                    CliText(kCliLeftBeforeIdentifiedAt, {{"path", where}})};
    }
}
