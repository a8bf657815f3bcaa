#include "InfoWatch.h"

#include "DeviceSession.h"
#include "Formatting.h"
#include "device/DeviceWatcher.h"
#include "package/FirmwarePackage.h"

namespace {

// How often a backend without a notification source is listed again.
constexpr int kPollMs = 500;

std::string PlaceWords(const std::string& location, const std::string& serial) {
    return (location.empty() ? std::string("location not known")
                             : "location " + Printable(location)) +
           ", " + (serial.empty() ? std::string("no serial") : "serial " + Printable(serial));
}

std::string ArrivalWords(const CGamepadEntry& entry) {
    std::string words = PlaceWords(entry.location, entry.serial);
    if (!entry.identification.Succeeded()) {
        words += ", identified: " + UnidentifiedWords(entry.identification.name);
    } else {
        const DeviceInfo& info = entry.info;
        words += ", firmware " + VersionText(info.version & 0xFFFF, info.beta) + ", revision " +
                 std::to_string(info.revision) + ", model " + ProductText(info.productId) +
                 (IsSupportedProduct(info.productId) ? "" : " (not supported by this updater)");
    }
    return words + ", at " + Printable(entry.path);
}

class CInfoWatch {
public:
    CInfoWatch(const CCliOptions& options, const CConsoleOutput& output, CDeviceSession& session)
        : m_options(options), m_output(output), m_session(session) {}

    // Tells of a gamepad in update mode that has come, or was there at the start.
    void Arrived(const CHidInterfaceInfo& gamepad, bool atStart) {
        if (!Concerns(gamepad)) {
            return;
        }
        const CGamepadEntry entry = IdentifyAt(m_session.Backend(), gamepad);
        if (m_output.Json()) {
            m_output.JsonLine(CJsonObject()
                                  .Add("event", atStart ? "present" : "arrival")
                                  .Merge(GamepadFields(entry))
                                  .Text());
        } else {
            m_output.Say((atStart ? "Present: " : "Arrived: ") + ArrivalWords(entry));
        }
        m_arrivals += atStart ? 0 : 1;
    }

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
            m_output.Say("Left:    " + PlaceWords(gamepad.location, gamepad.serial) + ", at " +
                         Printable(gamepad.path));
        }
        ++m_removals;
    }

    void Drain(CDeviceWatcher& watcher) {
        for (CDeviceEvent event; watcher.NextEvent(event);) {
            if (event.kind == EHotplugEvent::Arrival) {
                Arrived(event.device, false);
            } else {
                Left(event.device);
            }
        }
    }

    int Arrivals() const { return m_arrivals; }
    int Removals() const { return m_removals; }

private:
    // A gamepad in update mode, and the one --device names when it is given.
    bool Concerns(const CHidInterfaceInfo& gamepad) const {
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

std::string Counted(int count, const char* one, const char* several) {
    return std::to_string(count) + " " + (count == 1 ? one : several);
}

}  // namespace

int RunInfoWatch(const CCliOptions& options, const CConsoleOutput& output) {
    CDeviceSession session(options, output);
    if (const COutcomeReport problem = session.BackendProblem(); !problem.Succeeded()) {
        return Conclude(output, problem);
    }
    CDeviceWatcher watcher(session.Backend());
    CInfoWatch watch(options, output, session);
    output.Say("Watching for gamepads in update mode; Ctrl-C ends.");
    for (const CHidInterfaceInfo& gamepad : watcher.Present()) {
        watch.Arrived(gamepad, true);
    }
    const CWaitable waitable = watcher.Waitable();
    if (waitable.IsValid()) {
        session.loop().Watch(waitable, [&] { watch.Drain(watcher); });
    }
    while (!session.Interrupted()) {
        session.loop().RunFor(kPollMs);
        if (!waitable.IsValid()) {
            watcher.Poll();
            watch.Drain(watcher);
        }
    }
    if (waitable.IsValid()) {
        session.loop().Unwatch(waitable);
    }
    output.Say("Stopped watching: " + Counted(watch.Arrivals(), "arrival", "arrivals") + ", " +
               Counted(watch.Removals(), "removal", "removals") + ".");
    return Conclude(output, {},
                    CJsonObject()
                        .Add("arrivals", int64_t{watch.Arrivals()})
                        .Add("removals", int64_t{watch.Removals()}));
}
