#include "Commands.h"
#include "DeviceSession.h"
#include "Formatting.h"
#include "GamepadList.h"
#include "InfoWatch.h"
#include "Json.h"
#include "LastUpdate.h"
#include "package/FirmwarePackage.h"

void AddKnown(CJsonObject& object, const char* key, const std::string& value) {
    if (value.empty()) {
        object.AddNull(key);
    } else {
        object.Add(key, value);
    }
}

CJsonObject GamepadFields(const CGamepadEntry& entry) {
    CJsonObject object;
    object.Add("path", entry.path);
    AddKnown(object, "location", entry.location);
    AddKnown(object, "serial", entry.serial);
    object.Add("identified", entry.identification.Succeeded());
    if (!entry.identification.Succeeded()) {
        return object.Add("problem", entry.identification.name);
    }
    const DeviceInfo& info = entry.info;
    const uint32_t version = info.version & 0xFFFF;
    return object.Add("version", VersionText(version, 0))
        .Add("version_hundredths", int64_t{version})
        .Add("beta", int64_t{info.beta})
        .Add("revision", int64_t{info.revision})
        .Add("product_id", ProductText(info.productId))
        .Add("supported", IsSupportedProduct(info.productId));
}

std::string UnidentifiedWords(const std::string& outcome) {
    struct CWords {
        const char* outcome;
        const char* words;
    };
    static const CWords kWords[] = {
        {"not_answering", "no, it did not answer"},
        {"access_denied", "no, the system denied access to it"},
        {"not_found", "no, it left before it could be identified"},
        {"gamepad_busy", "no, another program is updating it (it was asked nothing)"},
    };
    for (const CWords& w : kWords) {
        if (outcome == w.outcome) {
            return w.words;
        }
    }
    return "no";
}

namespace {

std::string GamepadJson(const CGamepadEntry& entry,
                        const std::optional<CIncompleteUpdate>& incomplete) {
    CJsonObject object = GamepadFields(entry);
    AddLastUpdateFields(object, incomplete);
    return object.Text();
}

void PrintBlock(const CConsoleOutput& output, const CGamepadEntry& entry,
                const std::optional<CIncompleteUpdate>& incomplete) {
    output.Say("Device path:  " + Printable(entry.path));
    output.Say("Location:     " +
               (entry.location.empty() ? "not known" : Printable(entry.location)));
    output.Say("Serial:       " + (entry.serial.empty() ? "none" : Printable(entry.serial)));
    if (incomplete) {
        output.Say("Last update:  " + IncompleteUpdateLine(*incomplete));
    }
    if (!entry.identification.Succeeded()) {
        output.Say("Identified:   " + UnidentifiedWords(entry.identification.name));
        return;
    }
    const DeviceInfo& info = entry.info;
    const bool supported = IsSupportedProduct(info.productId);
    output.Say("Firmware:     " + VersionText(info.version & 0xFFFF, info.beta));
    output.Say("Revision:     " + std::to_string(info.revision));
    output.Say("Model:        " + ProductText(info.productId) +
               (supported ? " (supported)" : " (not supported by this updater)"));
}

// Succeeded when every gamepad was identified; otherwise the first refusal, counted.
COutcomeReport Summary(const std::vector<CGamepadEntry>& entries) {
    for (const CGamepadEntry& entry : entries) {
        if (!entry.identification.Succeeded()) {
            COutcomeReport report = entry.identification;
            if (entries.size() > 1) {
                report.message = "of " + std::to_string(entries.size()) +
                                 " gamepads in update mode, " + report.message;
            }
            return report;
        }
    }
    return {};
}

}  // namespace

int RunInfo(const CCliOptions& options, const CConsoleOutput& output) {
    if (options.watch) {
        return RunInfoWatch(options, output);
    }
    CDeviceSession session(options, output);
    std::vector<CHidInterfaceInfo> gamepads;
    const COutcomeReport waited = session.WaitForGamepads(gamepads);
    std::vector<CGamepadEntry> entries;
    std::vector<std::string> objects;
    for (const CHidInterfaceInfo& gamepad : gamepads) {
        entries.push_back(IdentifyAt(session.Backend(), gamepad));
        const std::optional<CIncompleteUpdate> incomplete =
            IncompleteUpdateOf(session.History(), gamepad.location, gamepad.serial);
        objects.push_back(GamepadJson(entries.back(), incomplete));
        if (!output.Json()) {
            if (entries.size() > 1) {
                output.Say("");
            }
            PrintBlock(output, entries.back(), incomplete);
        }
    }
    return Conclude(output, waited.Succeeded() ? Summary(entries) : waited,
                    CJsonObject().Raw("gamepads", JsonArray(objects)));
}
