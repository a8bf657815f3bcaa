/*
 * Tests the SetupAPI HID backend on a machine with no gamepad attached. It covers enumeration,
 * opens that fail, read time-outs, hot-plug registration through a caller's window or a hidden
 * window of the backend's own, and the sharing that makes an open exclusive. CMessageWindow is a
 * message-only window that counts how often it is asked to watch and to forget device events, and
 * CNoHandleWindow gives the backend no window handle at all. CBroadcast builds the header that a
 * WM_DEVICECHANGE message points to, and Signalled polls a monitor's waitable without blocking.
 * The claim tests open a plain file through the backend.
 */
#include "device/win32/SetupApiBackend.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <vector>

#include "common/TempFolder.h"
#include "common/WideText.h"
#include "common/WindowsApi.h"
#include "device/Hid.h"
#include "device/HidService.h"
#include "device/NotifyWindow.h"
#include "device/SystemHidBackend.h"
#include "device/win32/HiddenWindowMonitor.h"

// After the Windows headers, which it needs.
#include <dbt.h>

namespace {
// Wine's own HID devices (a mouse and a keyboard), when it has them.
constexpr uint16_t kWineVendorId = 0x845E;

class CMessageWindow : public CNotifyWindow {
public:
    // HWND_MESSAGE makes a message-only window: it has a handle that can be registered, but it is
    // never shown.
    CMessageWindow()
        : m_hwnd(::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                   nullptr)) {}
    ~CMessageWindow() override { ::DestroyWindow(m_hwnd); }

    // Returning the handle is what lets MonitorHotplug register for this window.
    void* NativeWindowHandle() const override { return m_hwnd; }
    void WatchDeviceEvents(CHotplugMonitor&) override { ++m_watched; }
    void ForgetDeviceEvents(CHotplugMonitor&) override { ++m_forgotten; }

    HWND m_hwnd;
    int m_watched = 0;
    int m_forgotten = 0;
};

// Overrides only the event calls, so there is no window handle to register, and MonitorHotplug is
// expected to answer null for it.
class CNoHandleWindow : public CNotifyWindow {
public:
    void WatchDeviceEvents(CHotplugMonitor&) override {}
    void ForgetDeviceEvents(CHotplugMonitor&) override {}
};
}  // namespace

TEST(SetupApiBackend, TheSearchPassesOverTheSystemsDevicesAndFindsNoGamepad) {
    CSetupApiBackend backend;
    int wineDevices = 0;
    // Only the shape of the result is checked: every interface has a path and none is the gamepad
    // in update mode. The system's own devices are only counted.
    for (const CHidInterfaceInfo& info : backend.Enumerate()) {
        EXPECT_FALSE(info.path.empty());
        EXPECT_FALSE(info.vendorId == CHid::kVendorId &&
                     info.productId == CHid::kUpdateModeProductId);
        wineDevices += info.vendorId == kWineVendorId ? 1 : 0;
    }
    // The count goes into gtest's report instead of an assertion, since it depends on the machine.
    RecordProperty("WineHidDevices", wineDevices);

    CHid link(backend);
    // With no gamepad present, the search finds 0 devices, the link stays disconnected, and no
    // access was denied.
    EXPECT_EQ(link.FindDevice(), 0);
    EXPECT_FALSE(link.IsConnected());
    EXPECT_FALSE(link.DeniedAtLastSearch());
    EXPECT_EQ(link.OpenDevice(), 0);
}

TEST(SetupApiBackend, OpeningANonsensePathIsNotFound) {
    const std::unique_ptr<CHidBackend> backend = MakeSystemHidBackend();
    // A well-formed interface path that leads to nothing, a path inside a missing folder, and a
    // bare name. Each must fail as NotFound and not as some other error.
    for (const char* path : {"\\\\?\\hid#vid_6e3b&pid_1a5c#0&0000&0#{nonsense}",
                             "C:\\no such folder\\no such device", "no-such-device"}) {
        SCOPED_TRACE(path);
        EHidOpenError error = EHidOpenError::None;
        EXPECT_EQ(backend->Open(path, &error), nullptr);
        EXPECT_EQ(error, EHidOpenError::NotFound);
    }
}

// On a device that sends nothing (Wine's mouse, when present and openable), a read ends at its
// time-out with 0, and a write that the device cannot take fails at once.
TEST(SetupApiBackend, AReadEndsAtItsTimeOutWhenNoReportComes) {
    CSetupApiBackend backend;
    std::unique_ptr<CHidDevice> device;
    for (const CHidInterfaceInfo& info : backend.Enumerate()) {
        // Only the first of the system's devices that opens is kept; the ones after it are ignored
        // once device is set.
        if (info.vendorId == kWineVendorId && !device) {
            device = backend.Open(info.path);
        }
    }
    if (!device) {
        GTEST_SKIP() << "no HID device of Wine's that this user may open";
    }
    std::array<uint8_t, 64> buffer{};
    // 0 ms is included, so a zero time-out must also return 0 at once.
    for (uint32_t timeoutMs : {0u, 50u, 200u}) {
        SCOPED_TRACE(timeoutMs);
        const auto start = std::chrono::steady_clock::now();
        const int received = device->Read(buffer.data(), buffer.size(), timeoutMs);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(received, 0);
        EXPECT_GE(elapsed, std::chrono::milliseconds(timeoutMs));
        // Allows three times the time-out plus 100 ms for scheduling: 100 ms for 0, 250 ms for 50
        // and 700 ms for 200.
        EXPECT_LT(elapsed, std::chrono::milliseconds(3 * timeoutMs + 100));
    }
    std::array<uint8_t, 64> report{0x81};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device->Write(report.data(), report.size()), -1);
    // The write has to fail well within 2 s and must not hang on the device.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(SetupApiBackend, HotplugIsRegisteredForTheWindowHandleOnly) {
    CSetupApiBackend backend;
    // Both null and a window without a handle give no monitor.
    EXPECT_EQ(backend.MonitorHotplug(nullptr), nullptr);
    CNoHandleWindow noHandle;
    EXPECT_EQ(backend.MonitorHotplug(&noHandle), nullptr);

    CMessageWindow window;
    ASSERT_NE(window.m_hwnd, nullptr);
    std::unique_ptr<CHotplugMonitor> monitor = backend.MonitorHotplug(&window);
    ASSERT_NE(monitor, nullptr);
    // With a window, events come in as that window's messages, so the monitor has no waitable and
    // no event queued.
    EXPECT_FALSE(monitor->Waitable().IsValid());
    EHotplugEvent event{};
    EXPECT_FALSE(monitor->NextEvent(event));
}

namespace {
// What the system sends with WM_DEVICECHANGE, of the type given.
struct CBroadcast {
    explicit CBroadcast(DWORD type) {
        // dbcc_size holds the size of the whole structure, which receivers of the message check
        // before they read the type.
        header.dbcc_size = sizeof header;
        header.dbcc_devicetype = type;
    }
    LPARAM Param() { return reinterpret_cast<LPARAM>(&header); }
    DEV_BROADCAST_DEVICEINTERFACE_W header{};
};

bool Signalled(const CHotplugMonitor& monitor) {
    // A zero time-out only polls: the result is WAIT_OBJECT_0 only if the waitable is signalled at
    // that moment.
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(monitor.Waitable().native), 0) ==
           WAIT_OBJECT_0;
}
}  // namespace

// A watcher without a window (the command line) gets a waitable from a hidden window of the
// backend's own, which takes the interface arrivals and removals and nothing else.
TEST(SetupApiBackend, AWatcherWithoutAWindowIsNotifiedThroughAHiddenWindow) {
    CSetupApiBackend backend;
    // HasRegistration is expected to hold even with no window given.
    EXPECT_TRUE(CHidService(backend).HasRegistration());

    std::unique_ptr<CHiddenWindowMonitor> first = CHiddenWindowMonitor::Start();
    // Two monitors at once, so the test can show that a message to one window signals that monitor
    // only.
    std::unique_ptr<CHiddenWindowMonitor> second = CHiddenWindowMonitor::Start();
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->Waitable().IsValid());
    EXPECT_FALSE(Signalled(*first));

    CBroadcast hid(DBT_DEVTYP_DEVICEINTERFACE);
    CBroadcast volume(DBT_DEVTYP_VOLUME);
    // The volume arrival and DBT_DEVNODES_CHANGED are sent to show that they queue nothing. The
    // query-remove is answered TRUE and is not counted; only the completed removal is.
    EXPECT_EQ(::SendMessageW(first->Window(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, hid.Param()),
              TRUE);
    ::SendMessageW(first->Window(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, volume.Param());
    ::SendMessageW(first->Window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    EXPECT_EQ(::SendMessageW(first->Window(), WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, hid.Param()),
              TRUE);
    ::SendMessageW(first->Window(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, hid.Param());
    EXPECT_TRUE(Signalled(*first));
    EXPECT_FALSE(Signalled(*second));

    std::vector<EHotplugEvent> events;
    EHotplugEvent event{};
    // Draining the queue also resets the signal, which is checked after the loop.
    while (first->NextEvent(event)) {
        events.push_back(event);
    }
    EXPECT_EQ(events, (std::vector{EHotplugEvent::Arrival, EHotplugEvent::Removal}));
    EXPECT_FALSE(Signalled(*first));

    // Ending one leaves the other's window working.
    first.reset();
    ::SendMessageW(second->Window(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, hid.Param());
    // The second monitor's window still receives messages and signals after the first one has been
    // destroyed.
    EXPECT_TRUE(Signalled(*second));
}

TEST(SetupApiBackend, TheLinkHandsTheWindowItsRegistrationAndTakesItBack) {
    CSetupApiBackend backend;
    CMessageWindow window;
    {
        CHid link(backend);
        link.SetNotifyWindow(&window);
        // Two searches, but the window is asked to watch only once, because the link keeps one
        // monitor.
        link.FindDevice();
        link.FindDevice();
        EXPECT_TRUE(link.HasHotplugMonitor());
        EXPECT_EQ(window.m_watched, 1);
    }
    // Destroying the link makes it forget the events once.
    EXPECT_EQ(window.m_forgotten, 1);
}

namespace {
// held is the access of the first open, asked that of the second, and granted says whether the
// second open should succeed.
struct ClaimCase {
    const char* name;
    EHidAccess held;
    EHidAccess asked;
    bool granted;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const ClaimCase& c, std::ostream* os) {
    *os << c.name;
}

class SetupApiClaims : public ::testing::TestWithParam<ClaimCase> {};

// The claim is the handles' sharing; a plain file shows it as a HID interface would (the HID
// queries on it fail, which the open survives).
TEST_P(SetupApiClaims, AnExclusiveOpenSharesWithNoOtherOpen) {
    const ClaimCase& c = GetParam();
    CTempFolder folder;
    const std::string path = folder.File("interface");
    // A plain file holding one byte, which the backend opens as it would open an interface.
    std::ofstream(path) << "x";
    CSetupApiBackend backend;
    EHidOpenError error = EHidOpenError::Other;
    std::unique_ptr<CHidDevice> held = backend.OpenFor(path, c.held, &error);
    // If even the first open fails, the error is printed as a number.
    ASSERT_TRUE(held) << static_cast<int>(error);
    std::unique_ptr<CHidDevice> asked = backend.OpenFor(path, c.asked, &error);
    EXPECT_EQ(asked != nullptr, c.granted);
    // A refused second open must report Busy, not NotFound or Other; a granted one leaves None.
    EXPECT_EQ(error, c.granted ? EHidOpenError::None : EHidOpenError::Busy);
    // The interface walk opens without asking to read or write: it still sees the interface.
    const HANDLE walk =
        ::CreateFileW(Utf8ToWide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(walk, INVALID_HANDLE_VALUE);
    ::CloseHandle(walk);
    held.reset();
    asked.reset();
    // Once both handles are gone an exclusive open succeeds again, so the claim lasts only as long
    // as the handles.
    EXPECT_TRUE(backend.OpenFor(path, EHidAccess::Exclusive, &error));
}

// Only two shared opens can stand side by side; an exclusive open on either side refuses the other
// open.
const ClaimCase kClaims[] = {
    {"SharedBesideShared", EHidAccess::Shared, EHidAccess::Shared, true},
    {"ExclusiveBesideShared", EHidAccess::Shared, EHidAccess::Exclusive, false},
    {"SharedBesideExclusive", EHidAccess::Exclusive, EHidAccess::Shared, false},
    {"ExclusiveBesideExclusive", EHidAccess::Exclusive, EHidAccess::Exclusive, false},
};

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Claims, SetupApiClaims, ::testing::ValuesIn(kClaims),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
