/*
 * Implements the info command: waits for gamepads in update mode, identifies each one, and reports
 * it. Each gamepad produces both a JSON object and, outside JSON mode, an aligned block of labels,
 * including the last incomplete update found in the history. The administrator's policy and any
 * history that could not be read are added to the result. The exit outcome is the failed wait if
 * there was one, otherwise the first gamepad that could not be identified. --watch hands the whole
 * command to RunInfoWatch.
 */
#include <algorithm>

#include "CliTexts.h"
#include "Commands.h"
#include "DeviceSession.h"
#include "Formatting.h"
#include "GamepadList.h"
#include "InfoWatch.h"
#include "Json.h"
#include "LastUpdate.h"
#include "package/FirmwarePackage.h"
#include "update/UpdatePolicy.h"

void AddKnown(CJsonObject& object, const char* key, const std::string& value) {
    // An empty string means the value is unknown, so it is written as null instead of "".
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
    // An unidentified gamepad gets only its problem name; the version and model fields are absent,
    // not null.
    if (!entry.identification.Succeeded()) {
        return object.Add("problem", entry.identification.name);
    }
    const DeviceInfo& info = entry.info;
    // Only the low 16 bits of the version word are reported. The beta goes in its own field, so
    // "version" is shown with beta 0.
    const uint32_t version = info.version & 0xFFFF;
    return object.Add("version", VersionText(version, 0))
        .Add("version_hundredths", int64_t{version})
        .Add("beta", int64_t{info.beta})
        .Add("revision", int64_t{info.revision})
        .Add("product_id", ProductText(info.productId))
        .Add("supported", IsSupportedProduct(info.productId));
}

std::string ModelWords(uint32_t productId, bool sayWhenSupported) {
    const std::string model = ProductText(productId);
    // An unsupported model is always named as such; the supported wording is added only when
    // asked.
    if (!IsSupportedProduct(productId)) {
        return CliText(kCliModelNotSupported, {{"model", model}});
    }
    return sayWhenSupported ? CliText(kCliModelSupported, {{"model", model}}) : model;
}

std::string UnidentifiedWords(const std::string& outcome) {
    struct CWords {
        const char* outcome;
        int words;
    };
    static const CWords kWords[] = {
        {"not_answering", kCliNotIdentifiedSilent},
        {"access_denied", kCliNotIdentifiedDenied},
        {"not_found", kCliNotIdentifiedLeft},
        {"gamepad_busy", kCliNotIdentifiedBusy},
    };
    // These names are the ones ExplainUnidentified gives; any other outcome is shown with the
    // plain "no" word.
    for (const CWords& w : kWords) {
        if (outcome == w.outcome) {
            return CliText(w.words);
        }
    }
    return CliText(kCliNo);
}

namespace {

std::string GamepadJson(const CGamepadEntry& entry,
                        const std::optional<CIncompleteUpdate>& incomplete) {
    CJsonObject object = GamepadFields(entry);
    // Whether another program holds the gamepad is worked out from the entry and passed along with
    // the last update.
    AddLastUpdateFields(object, incomplete, HeldByAnother(entry));
    return object.Text();
}

// Each label, then its value in the column after the longest label.
void PrintBlock(const CConsoleOutput& output, const CGamepadEntry& entry,
                const std::optional<CIncompleteUpdate>& incomplete) {
    enum { kPath, kLocation, kSerial, kIdentified, kFirmware, kRevision, kModel, kLabels };
    const std::vector<std::string> labels = CliWords(kCliInfoLabels, kLabels);
    std::vector<std::pair<std::string, std::string>> lines = {
        {labels[kPath], Printable(entry.path)},
        {labels[kLocation],
         entry.location.empty() ? CliText(kCliNotKnown) : Printable(entry.location)},
        {labels[kSerial], entry.serial.empty() ? CliText(kCliNone) : Printable(entry.serial)},
    };
    const DeviceInfo& info = entry.info;
    // The identified label replaces the three firmware lines, so a failed gamepad shows four lines
    // plus any last update.
    if (!entry.identification.Succeeded()) {
        lines.emplace_back(labels[kIdentified], UnidentifiedWords(entry.identification.name));
    } else {
        lines.emplace_back(labels[kFirmware], VersionText(info.version & 0xFFFF, info.beta));
        lines.emplace_back(labels[kRevision], std::to_string(info.revision));
        lines.emplace_back(labels[kModel], ModelWords(info.productId, true));
    }
    if (incomplete) {
        lines.emplace_back(CliText(kCliLastUpdateLabel), IncompleteUpdateLine(*incomplete));
    }
    // Two columns of space follow the widest label. Width is measured in display columns, so for
    // labels of widths 4 and 10 every value starts at column 12.
    size_t width = 0;
    for (const auto& line : lines) {
        width = std::max(width, DisplayWidth(line.first));
    }
    for (const auto& [label, value] : lines) {
        output.Say(PaddedTo(label, width + 2) + value);
    }
}

// Succeeded when every gamepad was identified; otherwise the first refusal, counted.
COutcomeReport Summary(const std::vector<CGamepadEntry>& entries) {
    for (const CGamepadEntry& entry : entries) {
        if (!entry.identification.Succeeded()) {
            COutcomeReport report = entry.identification;
            // The gamepad count is added only when more than one gamepad was listed, so a single
            // failure keeps its own message.
            if (entries.size() > 1) {
                report.message = CliText(kCliOfGamepads, {{"count", std::to_string(entries.size())},
                                                          {"message", report.message}});
            }
            return report;
        }
    }
    return {};
}

// The administrator's policy for scripts: where it is set, its settings, the trusted keys, and
// why it cannot be used ("problem", null when it can).
CJsonObject PolicyJson(const CUpdatePolicy& policy) {
    std::vector<std::string> keys;
    for (const CMinisignKey& key : policy.trustedKeys) {
        keys.push_back(
            CJsonObject().Add("name", key.name).Add("key_id", MinisignKeyIdText(key.id)).Text());
    }
    CJsonObject json;
    json.Add("source", policy.source).Add("set", policy.sourceFound);
    if (policy.problem.empty()) {
        json.AddNull("problem");
    } else {
        json.Add("problem", policy.problem);
    }
    json.Add("require_signature", policy.requireSignature).Add("allow_older", policy.allowOlder);
    // Null means no approved list is set, which is different from a list of zero entries.
    if (policy.hasApprovedList) {
        json.Add("approved_sha256", int64_t(policy.approvedSha256.size()));
    } else {
        json.AddNull("approved_sha256");
    }
    json.Add("blocked_sha256", int64_t(policy.blockedSha256.size()));
    return json.Add("trusted_keys_folder", policy.keysFolder).Raw("trusted_keys", JsonArray(keys));
}

}  // namespace

int RunInfo(const CCliOptions& options, const CConsoleOutput& output) {
    if (options.watch) {
        return RunInfoWatch(options, output);
    }
    CDeviceSession session(options, output);
    std::vector<CHidInterfaceInfo> gamepads;
    // A failed wait may still return gamepads. They are reported all the same, and the wait's
    // outcome decides the exit below.
    const COutcomeReport waited = session.WaitForGamepads(gamepads);
    std::vector<CGamepadEntry> entries;
    std::vector<std::string> objects;
    for (const CHidInterfaceInfo& gamepad : gamepads) {
        // Each entry is added to the list before its last update is looked up, because the lookup
        // and printing read entries.back().
        entries.push_back(IdentifyAt(session.Backend(), gamepad));
        const std::optional<CIncompleteUpdate> incomplete =
            LastUpdateForInfo(session.History(), gamepad, entries.back());
        objects.push_back(GamepadJson(entries.back(), incomplete));
        if (!output.Json()) {
            // Blocks are separated by a blank line; the first one is not preceded by one.
            if (entries.size() > 1) {
                output.Say("");
            }
            PrintBlock(output, entries.back(), incomplete);
        }
    }
    // Which firmware may be installed here, whatever is plugged in.
    if (options.policy != nullptr && !output.Json()) {
        output.Say("");
        output.Say(DescribePolicy(*options.policy));
    }
    CJsonObject result;
    result.Raw("gamepads", JsonArray(objects));
    if (options.policy != nullptr) {
        result.Raw("policy", PolicyJson(*options.policy).Text());
    }
    // What it says of last updates rests on a history that could be read: say when it cannot.
    if (const std::string unreadable = HistoryUnreadableText(session.History());
        !gamepads.empty() && !unreadable.empty()) {
        output.Say(unreadable);
        result.Add("history_unreadable", unreadable);
    }
    // A failed wait takes precedence over any identification failure.
    return Conclude(output, waited.Succeeded() ? Summary(entries) : waited, result);
}
