/*
 * Checks the virtual bus's hot-plug monitor: its waitable turns readable after a change, and Drain
 * yields one event for each interface socket that appears or goes, counting renames into and out
 * of a visible interface name, while other files and dot-prefixed sockets stay silent. A bus
 * folder that does not exist gets no monitor and lists nothing.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>

#include <vector>

#include "RawSockets.h"
#include "common/TempFolder.h"
#include "device/virtualbus/VirtualBusBackend.h"
#include "device/virtualbus/VirtualBusDevice.h"

#include "HotplugEvents.h"

namespace {

// A zero time-out makes poll answer at once, so this tests readiness without blocking.
bool IsReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}

using Events = std::vector<EHotplugEvent>;
constexpr EHotplugEvent kArrival = EHotplugEvent::Arrival;
constexpr EHotplugEvent kRemoval = EHotplugEvent::Removal;

TEST(VirtualBusHotplug, ReportsInterfacesAppearingAndGoingAndNothingElse) {
    CTempFolder bus;
    CVirtualBusBackend backend(bus.Path());
    std::unique_ptr<CHotplugMonitor> monitor = backend.MonitorHotplug(nullptr);
    ASSERT_NE(monitor, nullptr);
    EXPECT_FALSE(IsReadable(static_cast<int>(monitor->Waitable().native)));
    EXPECT_EQ(Drain(*monitor), Events{});

    CVirtualBusDevice device(bus.Path(), 0x6E3B, 0x1A5C, "pad");
    ASSERT_TRUE(device.PlugIn());
    EXPECT_TRUE(IsReadable(static_cast<int>(monitor->Waitable().native)));
    EXPECT_EQ(Drain(*monitor), Events{kArrival});

    MakeBusEntry(bus.File("notes.txt"), EBusEntry::RegularFile);
    CUniqueFd hidden = MakeBusEntry(bus.File(".6e3b-1a5c-x.sock"), EBusEntry::Listening);
    EXPECT_EQ(Drain(*monitor), Events{});

    device.Unplug();
    EXPECT_EQ(Drain(*monitor), Events{kRemoval});

    // Moving sockets in and out counts as well, whatever their IDs.
    ASSERT_EQ(::rename(bus.File(".6e3b-1a5c-x.sock").c_str(), bus.File("1234-abcd-x.sock").c_str()),
              0);
    // Renaming the hidden socket to a visible interface name counted as an arrival, and renaming
    // it to a dot name counts as a removal.
    ASSERT_EQ(::rename(bus.File("1234-abcd-x.sock").c_str(), bus.File(".gone").c_str()), 0);
    EXPECT_EQ(Drain(*monitor), (Events{kArrival, kRemoval}));
}

TEST(VirtualBusHotplug, NoMonitorForABusThatDoesNotExist) {
    CVirtualBusBackend backend("/nonexistent-kestrix-bus");
    EXPECT_EQ(backend.MonitorHotplug(nullptr), nullptr);
    EXPECT_TRUE(backend.Enumerate().empty());
}

}  // namespace
