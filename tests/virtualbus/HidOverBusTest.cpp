#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "RawSockets.h"
#include "common/TempFolder.h"
#include "device/Hid.h"
#include "device/virtualbus/BusSocketName.h"
#include "device/virtualbus/VirtualBusBackend.h"
#include "device/virtualbus/VirtualBusDevice.h"

namespace {

using Bytes = std::vector<uint8_t>;

class HidOverBus : public ::testing::Test {
protected:
    // ctest gives each test a process of its own; this keeps a run of the whole binary honest.
    HidOverBus() { g_bUpdateModeDevice = 0; }

    std::unique_ptr<CVirtualBusDevice> PlugGamepad(const std::string& name = "pad") {
        auto device = std::make_unique<CVirtualBusDevice>(m_bus.Path(), CHid::kVendorId,
                                                          CHid::kUpdateModeProductId, name);
        std::string error;
        EXPECT_TRUE(device->PlugIn(&error)) << error;
        return device;
    }

    // Finds and opens the gamepad; the device side then holds the two connections.
    void FindAndOpen(CVirtualBusDevice& device) {
        ASSERT_EQ(m_hid.FindDevice(), 1);
        ASSERT_EQ(m_hid.OpenDevice(), 1);
        device.Service([](const uint8_t*, size_t) {});
        ASSERT_EQ(device.ConnectionCount(), 2u);
    }

    static std::vector<Bytes> Received(CVirtualBusDevice& device) {
        std::vector<Bytes> reports;
        device.Service(
            [&](const uint8_t* data, size_t length) { reports.emplace_back(data, data + length); });
        return reports;
    }

    CTempFolder m_bus;
    CVirtualBusBackend m_backend{m_bus.Path()};
    CHid m_hid{m_backend};
};

struct FindCase {
    const char* name;
    std::vector<std::pair<const char*, EBusEntry>> entries;  // created in this order
    const char* expected;                                    // nullptr: nothing found
};

void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class FindDeviceOnBus : public HidOverBus, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindDeviceOnBus, TakesTheFirstOpenableMatchInNameOrder) {
    std::vector<CUniqueFd> keep;
    for (const auto& [name, kind] : GetParam().entries) {
        keep.push_back(MakeBusEntry(m_bus.File(name), kind));
    }
    const bool expectFound = GetParam().expected != nullptr;
    EXPECT_EQ(m_hid.FindDevice(), expectFound ? 1 : 0);
    EXPECT_EQ(m_hid.IsConnected(), expectFound);
    EXPECT_EQ(g_bUpdateModeDevice.load(), expectFound ? 1u : 0u);
    EXPECT_EQ(m_hid.DevicePath(), expectFound ? m_bus.File(GetParam().expected) : "");
}

const FindCase kFindCases[] = {
    {"FirstInNameOrder",
     {{"6e3b-1a5c-b.sock", EBusEntry::Listening}, {"6e3b-1a5c-a.sock", EBusEntry::Listening}},
     "6e3b-1a5c-a.sock"},
    {"OtherProductPassedOver",
     {{"6e3b-1a00-a.sock", EBusEntry::Listening}, {"6e3b-1a5c-b.sock", EBusEntry::Listening}},
     "6e3b-1a5c-b.sock"},
    {"NoListenerPassedOver",
     {{"6e3b-1a5c-a.sock", EBusEntry::NoListener}, {"6e3b-1a5c-b.sock", EBusEntry::Listening}},
     "6e3b-1a5c-b.sock"},
    {"NothingThatMatches",
     {{"6e3c-1a5c-a.sock", EBusEntry::Listening},
      {"6E3B-1A5C-b.sock", EBusEntry::Listening},
      {".6e3b-1a5c-c.sock", EBusEntry::Listening},
      {"6e3b-1a5c-d.sock", EBusEntry::RegularFile},
      {"6e3b-1a5c-e.sock", EBusEntry::NoListener}},
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindDeviceOnBus, ::testing::ValuesIn(kFindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidOverBus, RestrictedSearchSeesOnlyTheNamedGamepad) {
    auto first = PlugGamepad("a");
    auto second = PlugGamepad("b");
    auto third = PlugGamepad("c");
    const std::string secondPath = second->SocketPath();
    m_hid.RestrictToPath(secondPath);
    EXPECT_EQ(m_hid.FindDevice(), 1);
    EXPECT_EQ(m_hid.DevicePath(), secondPath);
    EXPECT_EQ(m_hid.MatchesAtLastSearch(), 1u);

    // The named one gone, the others do not stand in for it; lifting the limit finds them.
    second->Unplug();
    EXPECT_EQ(m_hid.FindDevice(), 0);
    EXPECT_EQ(m_hid.MatchesAtLastSearch(), 0u);
    m_hid.RestrictToPath("");
    EXPECT_EQ(m_hid.FindDevice(), 1);
    EXPECT_EQ(m_hid.DevicePath(), first->SocketPath());
    EXPECT_EQ(m_hid.MatchesAtLastSearch(), 2u);
}

TEST_F(HidOverBus, KeepsThePathAfterTheGamepadLeft) {
    auto device = PlugGamepad();
    FindAndOpen(*device);
    const std::string path = m_hid.DevicePath();
    device->Unplug();

    EXPECT_EQ(m_hid.FindDevice(), 0);
    EXPECT_EQ(m_hid.IsConnected(), false);
    EXPECT_EQ(m_hid.DevicePath(), path);
    EXPECT_EQ(g_bUpdateModeDevice.load(), 1u);
    const uint8_t byte = 0;
    EXPECT_EQ(m_hid.WriteReport(&byte, 1), 0);
    EXPECT_EQ(m_hid.OpenDevice(), 0);
    EXPECT_EQ(m_hid.LastOpenError(), EHidOpenError::NotFound);
}

// Passes everything to the bus and counts the hot-plug registrations.
class CCountingBackend : public CHidBackend {
public:
    explicit CCountingBackend(CHidBackend& inner) : m_inner(inner) {}
    std::vector<CHidInterfaceInfo> Enumerate() override { return m_inner.Enumerate(); }
    std::unique_ptr<CHidDevice> Open(const std::string& path, EHidOpenError* error) override {
        return m_inner.Open(path, error);
    }
    std::unique_ptr<CHotplugMonitor> MonitorHotplug(const CNotifyWindow* window) override {
        ++m_registrations;
        return m_inner.MonitorHotplug(window);
    }
    int m_registrations = 0;

private:
    CHidBackend& m_inner;
};

TEST_F(HidOverBus, RegistersForHotplugOnceWhetherOrNotTheFirstSearchFinds) {
    for (const bool presentAtFirst : {false, true}) {
        SCOPED_TRACE(presentAtFirst ? "present at first" : "absent at first");
        CCountingBackend counting(m_backend);
        CHid hid(counting);
        std::unique_ptr<CVirtualBusDevice> device;
        if (presentAtFirst) {
            device = PlugGamepad();
        }
        EXPECT_EQ(hid.FindDevice(), presentAtFirst ? 1 : 0);
        device = PlugGamepad();
        EXPECT_EQ(hid.FindDevice(), 1);
        EXPECT_EQ(hid.FindDevice(), 1);
        EXPECT_EQ(counting.m_registrations, 1);
        EXPECT_TRUE(hid.HasHotplugMonitor());
    }
}

TEST_F(HidOverBus, OpeningAgainClosesTheFirstConnections) {
    auto device = PlugGamepad();
    FindAndOpen(*device);
    EXPECT_EQ(m_hid.Timeout(), CHid::kOpenTimeoutMs);

    m_hid.SetTimeout(5);
    ASSERT_EQ(m_hid.OpenDevice(), 1);
    device->Service([](const uint8_t*, size_t) {});
    EXPECT_EQ(device->ConnectionCount(), 2u);
    EXPECT_EQ(m_hid.Timeout(), CHid::kOpenTimeoutMs);
}

TEST_F(HidOverBus, ReadReportDeliversWhatTheDeviceSent) {
    Bytes numbered(64);
    Bytes unnumbered(63);
    for (size_t i = 0; i < numbered.size(); ++i) {
        numbered[i] = static_cast<uint8_t>(i + 2);
        unnumbered[i % 63] = static_cast<uint8_t>(0x80 + i);
    }
    Bytes unnumberedSeen = unnumbered;
    unnumberedSeen.push_back(0xFF);
    const Bytes zeros(64, 0);
    const Bytes untouched(64, 0xA5);

    enum class ELink { Open, NotOpened, DeviceGone };
    struct ReadCase {
        const char* name;
        ELink link;
        Bytes sent;  // empty: the device sends nothing
        uint32_t result;
        Bytes seen;
    };
    const ReadCase cases[] = {
        {"numbered 64-byte report", ELink::Open, numbered, 0, numbered},
        {"unnumbered 63-byte report", ELink::Open, unnumbered, 0, unnumberedSeen},
        {"time-out", ELink::Open, {}, CHid::kReadTimeout, zeros},
        {"no handle", ELink::NotOpened, {}, CHid::kReadNoHandle, untouched},
        {"device closed the connection", ELink::DeviceGone, {}, CHid::kReadFailed, zeros},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        CHid hid(m_backend);
        auto device = PlugGamepad();
        if (c.link != ELink::NotOpened) {
            ASSERT_EQ(hid.FindDevice(), 1);
            ASSERT_EQ(hid.OpenDevice(), 1);
            hid.SetTimeout(20);
        }
        if (!c.sent.empty()) {
            EXPECT_EQ(device->SendToAll(c.sent.data(), c.sent.size()), 2);
        }
        if (c.link == ELink::DeviceGone) {
            device->Unplug();
        }
        Bytes buffer(64, 0xA5);
        EXPECT_EQ(hid.ReadReport(buffer.data(), 64), c.result);
        EXPECT_EQ(buffer, c.seen);
    }
}

TEST_F(HidOverBus, WriteReportSendsTheReportIdThenTheCallersBytesPaddedTo64) {
    auto device = PlugGamepad();
    FindAndOpen(*device);
    Bytes data(64);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(0xC0 + i);
    }
    for (const uint8_t count : {0, 17, 63, 64}) {
        SCOPED_TRACE(count);
        Bytes expected(64, 0);
        expected[0] = CHid::kOutputReportId;
        std::copy_n(data.begin(), std::min<size_t>(count, 63), expected.begin() + 1);

        EXPECT_EQ(m_hid.WriteReport(data.data(), count), 1);
        const std::vector<Bytes> received = Received(*device);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], expected);
    }
}

// A real device has taken a report once the host's write returns, whatever the host does next:
// a host that writes its last request and closes at once (the restart that ends an update)
// must not lose it to a reply that the device sends to the closed connection first.
TEST_F(HidOverBus, AReportWrittenJustBeforeTheHostClosesStillArrives) {
    auto device = PlugGamepad();
    FindAndOpen(*device);
    const Bytes request(64, 0x07);
    ASSERT_EQ(m_hid.WriteReport(request.data(), 63), 1);
    m_hid.CloseDevice();

    const Bytes lateReply(64, 0x02);
    device->SendToAll(lateReply.data(), lateReply.size());
    const std::vector<Bytes> received = Received(*device);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0][1], 0x07);
    EXPECT_EQ(device->ConnectionCount(), 0u);
}

TEST_F(HidOverBus, DiscardDropsWaitingReportsWithoutWaiting) {
    auto device = PlugGamepad();
    FindAndOpen(*device);
    const Bytes report(64, 0x02);
    for (int i = 0; i < 3; ++i) {
        device->SendToAll(report.data(), report.size());
    }
    // Had the discard waited for the read time-out, it would take at least this long.
    m_hid.SetTimeout(20000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_hid.DiscardPendingReports(), 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    m_hid.SetTimeout(20);
    Bytes buffer(64);
    EXPECT_EQ(m_hid.ReadReport(buffer.data(), 64), CHid::kReadTimeout);
}

TEST_F(HidOverBus, AnInterfaceThisUserMayNotOpenIsReportedAsDenied) {
    auto device = PlugGamepad();
    ASSERT_EQ(::chmod(m_bus.Path().c_str(), 0755), 0);  // only the socket itself is closed
    ASSERT_EQ(::chmod(device->SocketPath().c_str(), 0), 0);
    // Permissions do not bind the superuser; a thread whose file-system user is nobody is bound.
    int found = -1;
    bool denied = false;
    EHidOpenError error = EHidOpenError::None;
    std::thread user([&] {
        if (::geteuid() == 0) {
            ::setfsuid(65534);
        }
        found = m_hid.FindDevice();
        denied = m_hid.DeniedAtLastSearch();
        EXPECT_EQ(m_backend.Open(device->SocketPath(), &error), nullptr);
    });
    user.join();
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(denied);
    EXPECT_EQ(error, EHidOpenError::AccessDenied);
}

// The claim on the bus is a lock file beside the socket. A lock file that another user left
// (the superuser's, 0444) is locked all the same; one that cannot be opened at all refuses the
// open, since an update without a claim could interleave with another's.
TEST_F(HidOverBus, AClaimThatCannotBeTakenRefusesTheOpen) {
    auto device = PlugGamepad();
    ASSERT_EQ(::chmod(m_bus.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(device->SocketPath().c_str(), 0666), 0);
    const std::string lock =
        m_bus.Path() + "/." + device->SocketPath().substr(m_bus.Path().size() + 1) + ".lock";
    struct Case {
        const char* name;
        mode_t mode;  // of the lock file; 0 with `directory`: a folder there
        bool directory;
        bool opens;
        EHidOpenError error;  // of the second, exclusive open while the first holds its claim
    };
    const Case cases[] = {
        {"left read-only by another user", 0444, false, true, EHidOpenError::Busy},
        {"that this user may not open", 0, false, false, EHidOpenError::AccessDenied},
        {"a folder", 0755, true, false, EHidOpenError::Other},
    };
    for (const Case& c : cases) {
        ::unlink(lock.c_str());
        ::rmdir(lock.c_str());
        ASSERT_EQ(c.directory ? ::mkdir(lock.c_str(), c.mode) : ::close(::creat(lock.c_str(), 0)),
                  0);
        ASSERT_EQ(::chmod(lock.c_str(), c.mode), 0);
        EHidOpenError first = EHidOpenError::None;
        EHidOpenError second = EHidOpenError::None;
        bool opened = false;
        bool again = true;
        // Permissions do not bind the superuser; a thread whose file-system user is nobody is.
        std::thread user([&] {
            if (::geteuid() == 0) {
                ::setfsuid(65534);
            }
            auto held = m_backend.OpenFor(device->SocketPath(), EHidAccess::Exclusive, &first);
            opened = held != nullptr;
            again =
                m_backend.OpenFor(device->SocketPath(), EHidAccess::Exclusive, &second) != nullptr;
        });
        user.join();
        EXPECT_EQ(opened, c.opens) << c.name;
        EXPECT_FALSE(again) << c.name;
        EXPECT_EQ(c.opens ? second : first, c.error) << c.name;
    }
}

// The identity beside a gamepad's socket is read as packages are: a FIFO there (no writer) does
// not hold the enumeration; the gamepad is listed all the same, without an identity.
TEST_F(HidOverBus, IdentityFilesThatAreNotSmallRegularFilesAreNotRead) {
    auto device = PlugGamepad();
    const std::string identity =
        m_bus.Path() + "/" +
        BusIdentityFileName(device->SocketPath().substr(m_bus.Path().size() + 1));
    ASSERT_EQ(::mkfifo(identity.c_str(), 0644), 0);
    std::vector<CHidInterfaceInfo> found = m_backend.Enumerate();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].serial, "");
}

}  // namespace
