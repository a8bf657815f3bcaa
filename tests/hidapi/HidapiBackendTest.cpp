/*
 * Tests the hidapi-backed device layer: CHidapiBackend's enumeration, opening and hotplug
 * monitoring, and InterfacesOf, which turns a hid_device_info linked list into CHidInterfaceInfo
 * records. Two tests chain stack-allocated hid_device_info nodes through their next pointers, so
 * they need no real device. The others run against whatever the machine has, and the hotplug test
 * skips when the host gives no event source. The paths passed to Open either do not exist or are
 * not hidraw nodes, so no real device is opened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <hidapi.h>

#include "device/hidapi/HidapiBackend.h"
#include "device/hidapi/InterfaceList.h"

namespace {
// Only the paths of two back-to-back enumerations are compared. The test passes on a machine with
// no HID devices, where both lists are empty, but it can fail if a device is plugged in or pulled
// out between the two calls.
TEST(CHidapiBackend, EnumeratesInAStableOrder) {
    CHidapiBackend backend;
    const std::vector<CHidInterfaceInfo> first = backend.Enumerate();
    const std::vector<CHidInterfaceInfo> second = backend.Enumerate();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].path, second[i].path);
    }
}

// The system's order is kept: hidraw10 enumerated after hidraw2 stays after it.
TEST(CHidapiBackend, KeepsTheSystemsOrder) {
    // These are writable char arrays because hid_device_info::path is a non-const char*.
    char second[] = "/dev/hidraw2";
    char tenth[] = "/dev/hidraw10";
    hid_device_info last{};
    last.path = tenth;
    last.vendor_id = 0x6E3B;
    last.product_id = 0x1A5C;
    // This middle node has a null path. The expected count of 2 shows that InterfacesOf skips it
    // but still follows its next pointer to the last node.
    hid_device_info pathless{};
    pathless.next = &last;
    // The list is built back to front so that each node's next can point at a node already
    // declared: first, then pathless, then last.
    hid_device_info first{};
    first.path = second;
    first.vendor_id = 0x6E3B;
    first.product_id = 0x1A5C;
    first.next = &pathless;

    const std::vector<CHidInterfaceInfo> found = InterfacesOf(&first);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].path, "/dev/hidraw2");
    EXPECT_EQ(found[1].path, "/dev/hidraw10");
    // The ids are checked on the later node to show they travel with their own entry and are not
    // taken from the first.
    EXPECT_EQ(found[1].productId, 0x1A5C);
}

// Only hidraw nodes may reach hidapi; everything else is refused with a reason.
// hidapi's serial comes first; udev's usb_device tells the rest, looked up by the node's path.
TEST(CHidapiBackend, NamesWhereEachInterfaceIsAndItsSerial) {
    char withSerial[] = "/dev/hidraw1";
    char withoutSerial[] = "/dev/hidraw2";
    // The serial holds a non-ASCII wide character. It is expected back as its UTF-8 bytes C3 A9,
    // followed by '1'.
    wchar_t serial[] = L"KX-\u00e91";
    wchar_t empty[] = L"";
    hid_device_info second{};
    second.path = withoutSerial;
    second.serial_number = empty;
    hid_device_info first{};
    first.path = withSerial;
    first.serial_number = serial;
    first.next = &second;
    // CInterfacePlace holds two lookups keyed by node path. The first gives the location and the
    // second gives the serial used when hidapi's is empty. Here the second only echoes its input,
    // so the result shows that it was consulted.
    const CInterfacePlace place{
        [](const std::string& path) { return path == "/dev/hidraw1" ? "1-2" : "3-1.4"; },
        [](const std::string& path) { return "udev " + path; }};

    const std::vector<CHidInterfaceInfo> found = InterfacesOf(&first, place);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].serial,
              "KX-\xc3\xa9"
              "1");
    EXPECT_EQ(found[0].location, "1-2");
    // The empty hidapi serial of the second node falls back to the lookup.
    EXPECT_EQ(found[1].serial, "udev /dev/hidraw2");
    EXPECT_EQ(found[1].location, "3-1.4");
    // Without a lookup, only what hidapi says.
    EXPECT_EQ(InterfacesOf(&second)[0].serial, "");
    EXPECT_EQ(InterfacesOf(&second)[0].location, "");
}

TEST(CHidapiBackend, RefusesPathsThatAreNoHidrawNode) {
    // This is an existing regular file, used to show that a path which is present but is no device
    // is refused as Other rather than NotFound.
    const std::string regularFile = testing::TempDir() + "kestrix-not-a-node";
    std::FILE* file = std::fopen(regularFile.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);

    // Paths that do not exist give NotFound, including one under /dev/null, which cannot have
    // children. Paths that exist but are not hidraw nodes give Other.
    const struct {
        std::string path;
        EHidOpenError expected;
    } cases[] = {
        {"/nonexistent-kestrix/hidraw0", EHidOpenError::NotFound},
        {"/dev/null/hidraw0", EHidOpenError::NotFound},
        {"/dev/null", EHidOpenError::Other},
        {regularFile, EHidOpenError::Other},
    };
    CHidapiBackend backend;
    for (const auto& c : cases) {
        // The error is seeded with None, so a call that returns null without setting it fails the
        // comparison.
        EHidOpenError error = EHidOpenError::None;
        EXPECT_EQ(backend.Open(c.path, &error), nullptr) << c.path;
        EXPECT_EQ(error, c.expected) << c.path;
    }
    std::remove(regularFile.c_str());
}

TEST(CHidapiBackend, HotplugMonitorNeverBlocks) {
    CHidapiBackend backend;
    // A null monitor means the host has no udev or kernel event source, so the test is skipped
    // rather than failed.
    const std::unique_ptr<CHotplugMonitor> monitor = backend.MonitorHotplug(nullptr);
    if (!monitor) {
        GTEST_SKIP() << "no udev or kernel event source here";
    }
    // A negative native handle would leave the monitor with nothing for a caller to wait on.
    EXPECT_GE(static_cast<int>(monitor->Waitable().native), 0);
    EHotplugEvent event{};
    // Nothing is plugged in while the test runs; a blocking descriptor would hang here.
    EXPECT_FALSE(monitor->NextEvent(event));
}
}  // namespace
