/*
 * Lists the recorded update runs, oldest as the store returns them, as text lines or as one JSON
 * array. Runs are read from the current user's store and kept only if they have a begin record
 * and, when --device is given, match its identity as recorded at the start. An unreadable store
 * ends the command with a usage error before anything is printed. Text lines fill absent numbers
 * with zero, while the JSON turns absent or mistyped fields into nulls so a reader can tell them
 * apart.
 */
#include <vector>

#include "CliTexts.h"
#include "Commands.h"
#include "Formatting.h"
#include "Json.h"
#include "history/HistoryStore.h"
#include "update/OutcomeText.h"
#include "update/TextTable.h"

namespace {

std::string Text(const CFlatJson& line, const char* key) {
    return JsonText(line, key);
}

int64_t Number(const CFlatJson& line, const char* key) {
    // A missing or non-integer field reads as 0, which the text line then shows as a zero version
    // or model.
    return JsonInteger(line, key).value_or(0);
}

// Adds the string at `key` of `line` as `name`; null when the line lacks it.
void CopyText(CJsonObject& object, const char* name, const CFlatJson& line, const char* key) {
    const auto found = line.find(key);
    if (found == line.end() || found->second.kind != CJsonValue::EKind::String) {
        // A field that exists but is not a string is also written as null.
        object.AddNull(name);
    } else {
        object.Add(name, found->second.text);
    }
}

void CopyNumber(CJsonObject& object, const char* name, const CFlatJson& line, const char* key) {
    if (const std::optional<int64_t> value = JsonInteger(line, key)) {
        object.Add(name, *value);
    } else {
        object.AddNull(name);
    }
}

// A version as every command's JSON gives it: "1.23", as shown (the beta is a number of its own).
void CopyVersion(CJsonObject& object, const char* name, const CFlatJson& line, const char* key) {
    if (const std::optional<int64_t> value = JsonInteger(line, key)) {
        // The beta is passed as 0 so the text holds only the main version; the beta is copied
        // separately by the caller.
        object.Add(name, VersionText(static_cast<uint32_t>(*value), 0));
    } else {
        object.AddNull(name);
    }
}

bool Names(const CHistoryRun& run, const std::string& device) {
    // Matching uses the identity stored in the run's begin record, so a gamepad is found by the
    // name it had then.
    return device.empty() || RecordedIdentity(run.begin).IsNamedBy(device);
}

std::string VerifiedText(const CHistoryRun& run) {
    // Runs with no verification record get no words at all. A verification record without a
    // version means the gamepad did not come back from its restart.
    if (!run.hasVerified) {
        return "";
    }
    if (!JsonInteger(run.verified, "version")) {
        return CliText(kCliNotBackAfterRestart);
    }
    return CliText(kCliCameBackWith,
                   {{"version", VersionText(static_cast<uint32_t>(Number(run.verified, "version")),
                                            static_cast<uint32_t>(Number(run.verified, "beta")))}});
}

// One line: when, where, the model, the versions, how it ended and what came back.
std::string RunLine(const CHistoryRun& run) {
    const CFlatJson& begin = run.begin;
    const std::string location = Text(begin, "location");
    const std::string serial = Text(begin, "serial");
    // The location is preferred; the path stands in when the system recorded none. The serial,
    // when present, is added to whichever of the two was chosen.
    std::string where = location.empty() ? Text(begin, "path") : location;
    where = Printable(where);
    if (!serial.empty()) {
        where = CliText(kCliWhereWithSerial, {{"where", where}, {"serial", Printable(serial)}});
    }
    // A run without an end record is reported as not having ended, rather than with an empty
    // outcome.
    const std::string outcome = run.hasEnd ? run.Outcome() : CliText(kCliDidNotEnd);
    return CliText(kCliHistoryLine,
                   {{"time", Printable(Text(begin, "time"))},
                    {"where", where},
                    {"model", ProductText(static_cast<uint32_t>(Number(begin, "product_id")))},
                    {"before", VersionText(static_cast<uint32_t>(Number(begin, "version_before")),
                                           static_cast<uint32_t>(Number(begin, "beta_before")))},
                    {"after", VersionText(static_cast<uint32_t>(Number(begin, "image_version")),
                                          static_cast<uint32_t>(Number(begin, "image_beta")))},
                    {"outcome", Printable(outcome)},
                    {"verified", VerifiedText(run)}});
}

std::string RunJson(const CHistoryRun& run) {
    const CFlatJson& begin = run.begin;
    CJsonObject object;
    object.Add("run", run.runId);
    CopyText(object, "began", begin, "time");
    CopyText(object, "ended", run.end, "time");
    CopyText(object, "front_end", begin, "front_end");
    CopyText(object, "program_version", begin, "program_version");
    CopyText(object, "location", begin, "location");
    CopyText(object, "serial", begin, "serial");
    CopyText(object, "path", begin, "path");
    // Checked apart from Number so that a missing product id becomes null instead of the model
    // text for 0.
    if (JsonInteger(begin, "product_id")) {
        object.Add("product_id", ProductText(static_cast<uint32_t>(Number(begin, "product_id"))));
    } else {
        object.AddNull("product_id");
    }
    CopyVersion(object, "version_before", begin, "version_before");
    CopyNumber(object, "beta_before", begin, "beta_before");
    CopyNumber(object, "revision_before", begin, "revision_before");
    CopyText(object, "package", begin, "package");
    CopyNumber(object, "package_size", begin, "package_size");
    CopyText(object, "package_sha256", begin, "package_sha256");
    CopyVersion(object, "image_version", begin, "image_version");
    CopyNumber(object, "image_beta", begin, "image_beta");
    CopyNumber(object, "image_version_word", begin, "image_version_word");
    CopyText(object, "outcome", run.end, "outcome");
    CopyNumber(object, "blocks_sent", run.end, "blocks_sent");
    CopyNumber(object, "bytes_sent", run.end, "bytes_sent");
    CopyNumber(object, "duration_ms", run.end, "duration_ms");
    // Written for every run, unlike the verification fields, which are all null together when no
    // verification was recorded.
    object.Add("complete", !run.IsIncomplete());
    if (run.hasVerified) {
        object.Add("came_back", JsonInteger(run.verified, "version").has_value());
        CopyVersion(object, "verified_version", run.verified, "version");
        CopyNumber(object, "verified_beta", run.verified, "beta");
    } else {
        object.AddNull("came_back").AddNull("verified_version").AddNull("verified_beta");
    }
    return object.Text();
}

}  // namespace

int RunHistory(const CCliOptions& options, const CConsoleOutput& output) {
    // A null store means history is off for this user. Nothing is read, and the text output says
    // so below.
    const std::unique_ptr<CHistoryStore> history = CHistoryStore::ForThisUser();
    std::vector<CHistoryRun> runs;
    std::string unreadable;
    if (history) {
        for (CHistoryRun& run : history->ReadRuns(&unreadable)) {
            // Runs without a begin record are dropped because every field shown comes from it.
            if (run.hasBegin && Names(run, options.device)) {
                runs.push_back(std::move(run));
            }
        }
    }
    // The reason takes precedence over any runs that were read, and the command exits with the
    // usage code.
    if (!unreadable.empty()) {
        output.Error(WithPlaceholder(LoadText(kTextHistoryUnreadable), "reason", unreadable));
        return kExitUsage;
    }
    if (output.Json()) {
        std::vector<std::string> objects;
        for (const CHistoryRun& run : runs) {
            objects.push_back(RunJson(run));
        }
        // JSON always gives an array, even an empty one, and never says that history is off.
        output.JsonLine(JsonArray(objects));
        return kExitOk;
    }
    if (runs.empty()) {
        const std::string file = history ? Printable(history->FilePath()) : "";
        output.Say(!history ? CliText(kCliHistoryOff)
                   : options.device.empty()
                       ? CliText(kCliNoUpdatesRecorded, {{"file", file}})
                       : CliText(kCliNoUpdatesRecordedFor,
                                 {{"device", Printable(options.device)}, {"file", file}}));
        return kExitOk;
    }
    for (const CHistoryRun& run : runs) {
        output.Say(RunLine(run));
    }
    return kExitOk;
}
