/*
 * Tests the two layers that turn bus listings into device events: DeviceChanges, which compares a
 * listing before and after, and CHidService, which lists a virtual bus on each Update and tells
 * subscribed observers what arrived and what left. The Interface helper builds listing entries
 * that differ only in the fields a case changes, and Named flattens events to +path or -path
 * strings so that whole sequences compare in one check. CToldEvents records what an observer is
 * told, in order, for the service tests to take and compare.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/TempFolder.h"
#include "device/HidService.h"
#include "device/virtualbus/VirtualBusBackend.h"
#include "device/virtualbus/VirtualBusDevice.h"

namespace {

// The vendor ID is fixed, so entries differ only in path, product ID, location and serial.
CHidInterfaceInfo Interface(const std::string& path, uint16_t productId,
                            const std::string& location = "1-1", const std::string& serial = "") {
    CHidInterfaceInfo info;
    info.path = path;
    info.vendorId = 0x6E3B;
    info.productId = productId;
    info.location = location;
    info.serial = serial;
    return info;
}

// "+path" for an arrival, "-path" for a removal.
std::vector<std::string> Named(const std::vector<CDeviceEvent>& events) {
    std::vector<std::string> named;
    for (const CDeviceEvent& event : events) {
        named.push_back((event.kind == EHotplugEvent::Arrival ? "+" : "-") + event.device.path);
    }
    return named;
}

TEST(DeviceChanges, RemovalsFirstThenArrivalsEachInListOrder) {
    const CHidInterfaceInfo a = Interface("a", 0x1A5C), b = Interface("b", 0x1A5C),
                            c = Interface("c", 0x1A5C);
    // Each row lists the expected events: a path whose entry changed in any field counts as
    // removed and then arrived again, while a new order alone is no change.
    const struct {
        const char* name;
        std::vector<CHidInterfaceInfo> before, after;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing changed", {a, b}, {a, b}, {}},
        {"the order alone changed", {a, b}, {b, a}, {}},
        {"arrivals", {a}, {c, a, b}, {"+c", "+b"}},
        {"removals and arrivals", {a, b}, {c, b}, {"-a", "+c"}},
        {"all gone", {a, b}, {}, {"-a", "-b"}},
        {"the same path in another mode", {a}, {Interface("a", 0x1A00)}, {"-a", "+a"}},
        {"the same path in another port", {a}, {Interface("a", 0x1A5C, "1-2")}, {"-a", "+a"}},
        {"the same path with a serial now",
         {a},
         {Interface("a", 0x1A5C, "1-1", "S")},
         {"-a", "+a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Named(DeviceChanges(c.before, c.after)), c.expected);
    }
}

// What a service tells an observer, in order.
class CToldEvents final : public CHidObserver {
public:
    void Added(const CHidInterfaceInfo& info) override {
        m_events.push_back({EHotplugEvent::Arrival, info});
    }
    void Removed(const CHidInterfaceInfo& info) override {
        m_events.push_back({EHotplugEvent::Removal, info});
    }
    // Hands back what was told since the last call and empties the record, so each check sees only
    // the events of the Update just before it.
    std::vector<CDeviceEvent> Take() { return std::exchange(m_events, {}); }

private:
    std::vector<CDeviceEvent> m_events;
};

TEST(HidService, NamesTwoGamepadsArrivingAndTheOneThatLeaves) {
    CTempFolder bus;
    CVirtualBusDevice present(bus.Path(), 0x6E3B, 0x1A5C, "present");
    ASSERT_TRUE(present.PlugIn());
    CVirtualBusBackend backend(bus.Path());
    CHidService service(backend);
    CToldEvents told;
    service.Subscribe(told);
    ASSERT_TRUE(service.HasRegistration());
    ASSERT_TRUE(service.Waitable().IsValid());
    EXPECT_EQ(service.Present().size(), 1u);
    // The gamepad plugged in before the service existed is counted as present but never announced
    // as an arrival.
    service.Update();
    EXPECT_TRUE(told.Take().empty());  // what was there at the start did not arrive

    CVirtualBusDevice left(bus.Path(), 0x6E3B, 0x1A5C, "left");
    left.SetIdentity("1-2", "SN-L");
    CVirtualBusDevice right(bus.Path(), 0x6E3B, 0x1A5C, "right");
    right.SetIdentity("1-3", "SN-R");
    ASSERT_TRUE(left.PlugIn());
    ASSERT_TRUE(right.PlugIn());
    service.Update();
    const std::vector<CDeviceEvent> arrivals = told.Take();
    // Both gamepads plugged in between updates arrive in one Update, each carrying the location
    // and serial set on it.
    ASSERT_EQ(Named(arrivals),
              (std::vector<std::string>{"+" + left.SocketPath(), "+" + right.SocketPath()}));
    EXPECT_EQ(arrivals[0].device.location, "1-2");
    EXPECT_EQ(arrivals[1].device.serial, "SN-R");
    EXPECT_EQ(arrivals[1].device.productId, 0x1A5C);

    left.Unplug();
    service.Update();
    const std::vector<CDeviceEvent> removals = told.Take();
    ASSERT_EQ(Named(removals), std::vector<std::string>{"-" + left.SocketPath()});
    // Named as it was listed, though it is gone.
    EXPECT_EQ(removals[0].device.location, "1-2");
    EXPECT_EQ(removals[0].device.serial, "SN-L");
    // The gamepad that was there from the start and right remain.
    EXPECT_EQ(service.Present().size(), 2u);
}

TEST(HidService, AnObserverThatLeavesWhileToldIsToldNoMore) {
    CTempFolder bus;
    CVirtualBusBackend backend(bus.Path());
    CHidService service(backend);
    CToldEvents stays;
    // Leaves at the first arrival it is told of, as a window that closes on it would.
    class CLeaves final : public CHidObserver {
    public:
        explicit CLeaves(CHidService& service) : m_service(service) {}
        void Added(const CHidInterfaceInfo& /*info*/) override {
            ++told;
            // It leaves from inside its own callback; leaves was subscribed first, so it is told
            // of a's arrival before stays is, and it must hear nothing of b's arrival or a's
            // removal afterwards.
            m_service.Unsubscribe(*this);
        }
        void Removed(const CHidInterfaceInfo& /*info*/) override { ++told; }
        int told = 0;

    private:
        CHidService& m_service;
    } leaves(service);
    service.Subscribe(leaves);
    service.Subscribe(stays);
    CVirtualBusDevice a(bus.Path(), 0x6E3B, 0x1A5C, "a");
    CVirtualBusDevice b(bus.Path(), 0x6E3B, 0x1A5C, "b");
    ASSERT_TRUE(a.PlugIn());
    ASSERT_TRUE(b.PlugIn());
    service.Update();
    a.Unplug();
    service.Update();
    // The one count is a's arrival; stays still receives all three events in order, so the leaving
    // did not cut the others off.
    EXPECT_EQ(leaves.told, 1);
    EXPECT_EQ(Named(stays.Take()),
              (std::vector<std::string>{"+" + a.SocketPath(), "+" + b.SocketPath(),
                                        "-" + a.SocketPath()}));
}

}  // namespace
