/*
 * Reports gamepads in update mode as they come and go, until the session is interrupted.
 * RunInfoWatch first reports each gamepad already present, with atStart set, and only then
 * subscribes CInfoWatch to the HID service, so that later Added and Removed calls go through
 * Arrived and Left. The event loop then runs in slices of kPollMs, with a poll after each slice,
 * until the session says it was interrupted. The hook is dropped and the watch unsubscribed before
 * the counts of arrivals and removals are printed and returned. Each report is one text line, or
 * one JSON line with --json; an arrival can add a second line about an incomplete last update from
 * the history.
 */
#include "InfoWatch.h"

#include <algorithm>

#include "CliTexts.h"
#include "DeviceSession.h"
#include "Formatting.h"
#include "LastUpdate.h"
#include "app/HidServiceOnLoop.h"
#include "device/HidService.h"
#include "package/FirmwarePackage.h"

namespace {

// How often a backend without a notification source is listed again.
constexpr int kPollMs = 500;

// Builds each half on its own, so an empty location or serial gets its own "not known" words
// rather than an empty value. Both strings come from the system and go through Printable first.
std::string PlaceWords(const std::string& location, const std::string& serial) {
    const std::string where = location.empty()
                                  ? CliText(kCliLocationNotKnown)
                                  : CliText(kCliLocationIs, {{"location", Printable(location)}});
    const std::string serialWords = serial.empty()
                                        ? CliText(kCliNoSerial)
                                        : CliText(kCliSerialIs, {{"serial", Printable(serial)}});
    return CliText(kCliPlaceAndSerial, {{"location", where}, {"serial", serialWords}});
}

// An identified gamepad is described by version, revision and model; an unidentified one by the
// words for its outcome's name. Either way the result is wrapped with the gamepad's path.
std::string ArrivalWords(const CGamepadEntry& entry) {
    const std::string place = PlaceWords(entry.location, entry.serial);
    const DeviceInfo& info = entry.info;
    const std::string words =
        entry.identification.Succeeded()
            ? CliText(kCliArrivalIdentified,
                      {{"place", place},
                       {"version", VersionText(info.version & 0xFFFF, info.beta)},
                       {"revision", std::to_string(info.revision)},
                       {"model", ModelWords(info.productId, false)}})
            : CliText(kCliArrivalNotIdentified,
                      {{"place", place}, {"why", UnidentifiedWords(entry.identification.name)}});
    return CliText(kCliAtPath, {{"words", words}, {"path", Printable(entry.path)}});
}

// The order of these labels must match the order of the words in kCliWatchLabels, and kWatchLabels
// is their count.
enum EWatchLabel { kPresent, kArrived, kLeft, kWatchLabels };

// "Present:", "Arrived:" or "Left:", with the words after it in one column; kContinued for a
// line that goes on with the same gamepad, in that column.
enum { kContinued = kWatchLabels };
// The column is as wide as the widest label plus one space. With labels 8, 8 and 5 wide, every
// line is padded to 9, and kContinued pads an empty label to the same 9.
std::string EventLine(int label, const std::string& words) {
    const std::vector<std::string> labels = CliWords(kCliWatchLabels, kWatchLabels);
    size_t width = 0;
    for (const std::string& each : labels) {
        width = std::max(width, DisplayWidth(each));
    }
    // Any label other than kContinued indexes the words directly, so it must be below
    // kWatchLabels.
    return PaddedTo(label == kContinued ? std::string{} : labels[static_cast<size_t>(label)],
                    width + 1) +
           words;
}

// Reports each event and counts it, as the observer the HID service calls. Options, output and
// session are held by reference and must outlive the watch.
class CInfoWatch final : public CHidObserver {
public:
    CInfoWatch(const CCliOptions& options, const CConsoleOutput& output, CDeviceSession& session)
        : m_options(options), m_output(output), m_session(session) {}

    // Tells of a gamepad in update mode that has come, or was there at the start.
    void Arrived(const CHidInterfaceInfo& gamepad, bool atStart) {
        // The filter runs for gamepads present at the start and for each later event alike.
        if (!Concerns(gamepad)) {
            return;
        }
        // Identification goes through the session's backend; its outcome decides which words and
        // JSON fields follow.
        const CGamepadEntry entry = IdentifyAt(m_session.Backend(), gamepad);
        // A gamepad whose last update did not complete is why someone watches a bench.
        const std::optional<CIncompleteUpdate> incomplete =
            LastUpdateForInfo(m_session.History(), gamepad, entry);
        if (m_output.Json()) {
            CJsonObject line;
            // The JSON event tells the two cases apart as "present" and "arrival"; the gamepad's
            // own fields are merged after it.
            line.Add("event", atStart ? "present" : "arrival").Merge(GamepadFields(entry));
            // A gamepad that another program's update holds gets null last-update fields rather
            // than "complete".
            AddLastUpdateFields(line, incomplete, HeldByAnother(entry));
            m_output.JsonLine(line.Text());
        } else {
            m_output.Say(EventLine(atStart ? kPresent : kArrived, ArrivalWords(entry)));
            if (incomplete) {
                m_output.Say(EventLine(kContinued, CliText(kCliLastUpdateLabel) + " " +
                                                       IncompleteUpdateLine(*incomplete)));
            }
        }
        // Only gamepads that come after the start count as arrivals, so the final count leaves out
        // those present at the start.
        m_arrivals += atStart ? 0 : 1;
    }

    // A removed gamepad is not identified again, so only its path, location and serial are told.
    void Left(const CHidInterfaceInfo& gamepad) {
        if (!Concerns(gamepad)) {
            return;
        }
        if (m_output.Json()) {
            CJsonObject line;
            line.Add("event", "removal").Add("path", gamepad.path);
            AddKnown(line, "location", gamepad.location);
            AddKnown(line, "serial", gamepad.serial);
            m_output.JsonLine(line.Text());
        } else {
            m_output.Say(EventLine(
                kLeft, CliText(kCliAtPath, {{"words", PlaceWords(gamepad.location, gamepad.serial)},
                                            {"path", Printable(gamepad.path)}})));
        }
        // Counted only after Concerns has passed, so filtered gamepads never show in the totals.
        ++m_removals;
    }

    // The service's callbacks both go through the same filter and counting as the reports at the
    // start.
    void Added(const CHidInterfaceInfo& info) override { Arrived(info, false); }
    void Removed(const CHidInterfaceInfo& info) override { Left(info); }

    int Arrivals() const { return m_arrivals; }
    int Removals() const { return m_removals; }

private:
    // A gamepad in update mode, and the one --device names when it is given.
    bool Concerns(const CHidInterfaceInfo& gamepad) const {
        // NamedBy is asked about a list of this one gamepad, so a non-empty answer means --device
        // picks it.
        return gamepad.vendorId == CHid::kVendorId &&
               gamepad.productId == CHid::kUpdateModeProductId &&
               !NamedBy({gamepad}, m_options.device).empty();
    }

    const CCliOptions& m_options;
    const CConsoleOutput& m_output;
    CDeviceSession& m_session;
    int m_arrivals = 0;
    int m_removals = 0;
};

// Only a count of exactly 1 takes the singular text: 1 gives the singular, while 0 and 2 take the
// plural.
std::string Counted(int count, int one, int several) {
    return CliText(count == 1 ? one : several, {{"count", std::to_string(count)}});
}

}  // namespace

// A backend problem ends the command at once, before any service is made or anything is watched.
int RunInfoWatch(const CCliOptions& options, const CConsoleOutput& output) {
    CDeviceSession session(options, output);
    if (const COutcomeReport problem = session.BackendProblem(); !problem.Succeeded()) {
        return Conclude(output, problem);
    }
    CHidService service(session.Backend());
    CInfoWatch watch(options, output, session);
    output.Say(CliText(kCliInfoWatching));
    // Gamepads already there are reported before Subscribe, as "present", and do not count as
    // arrivals.
    for (const CHidInterfaceInfo& gamepad : service.Present()) {
        watch.Arrived(gamepad, true);
    }
    service.Subscribe(watch);
    {
        // The block ends the loop hook before the watch is unsubscribed.
        CHidServiceOnLoop hooked(session.loop(), service);
        while (!session.Interrupted()) {
            // Each slice runs the loop for at most kPollMs. A stop request is seen only between
            // slices.
            session.loop().RunFor(kPollMs);
            // After each slice the backend is listed again, which is how a backend without a
            // notification source still reports changes.
            hooked.PollWithoutWaitable();
        }
    }
    service.Unsubscribe(watch);
    output.Say(CliText(kCliInfoStopped,
                       {{"arrivals", Counted(watch.Arrivals(), kCliOneArrival, kCliArrivals)},
                        {"removals", Counted(watch.Removals(), kCliOneRemoval, kCliRemovals)}}));
    // An empty report concludes with success; the JSON carries both counts as integers.
    return Conclude(output, {},
                    CJsonObject()
                        .Add("arrivals", int64_t{watch.Arrivals()})
                        .Add("removals", int64_t{watch.Removals()}));
}
