#include "tests/support/hidraw/FakeHidrawNode.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kReportsPerReader = 64;  // hidraw's own queue length
constexpr unsigned kHidrawMajor = 240;
constexpr const char* kProductName = "Kestrix Gamepad";
constexpr const char* kManufacturer = "Kestrix";

// The gamepad's report descriptor: one vendor collection with input report 2 and output
// report 0x81, each 63 bytes after its ID, so 64 bytes on the wire in both directions.
constexpr uint8_t kReportDescriptor[] = {
    0x06, 0x00, 0xFF,        // usage page (vendor 0xFF00)
    0x09, 0x01,              // usage 1
    0xA1, 0x01,              // collection (application)
    0x15, 0x00, 0x26, 0xFF,  // logical minimum 0, maximum 255
    0x00, 0x75, 0x08,        // report size 8
    0x85, 0x02,              // report ID 2
    0x09, 0x02, 0x95, 0x3F,  // usage 2, count 63
    0x81, 0x02,              // input (data, variable, absolute)
    0x85, 0x81,              // report ID 0x81
    0x09, 0x03, 0x95, 0x3F,  // usage 3, count 63
    0x91, 0x02,              // output (data, variable, absolute)
    0xC0,                    // end collection
};

std::string Hex4(unsigned value, bool upper = false) {
    char text[16];
    std::snprintf(text, sizeof text, upper ? "%04X" : "%04x", value);
    return text;
}

gboolean IoctlThunk(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer node) {
    return static_cast<CFakeHidrawNode*>(node)->OnIoctl(client);
}
gboolean ReadThunk(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer node) {
    return static_cast<CFakeHidrawNode*>(node)->OnRead(client);
}
gboolean WriteThunk(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer node) {
    return static_cast<CFakeHidrawNode*>(node)->OnWrite(client);
}
void ConnectedThunk(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer node) {
    static_cast<CFakeHidrawNode*>(node)->OnConnected(client);
}
void VanishedThunk(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer node) {
    static_cast<CFakeHidrawNode*>(node)->OnVanished(client);
}

// Copies `text` into a string ioctl's buffer of `size` bytes; answers what hidraw answers.
long CopyString(UMockdevIoctlData* arg, size_t size, const std::string& text) {
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(arg, 0, size, nullptr);
    if (buffer == nullptr || size == 0) {
        if (buffer != nullptr) {
            g_object_unref(buffer);
        }
        return -EFAULT;
    }
    const size_t length = std::min(size - 1, text.size());
    std::memcpy(buffer->data, text.data(), length);
    buffer->data[length] = 0;
    g_object_unref(buffer);
    return static_cast<long>(length + 1);
}

}  // namespace

CFakeHidrawTestbed::CFakeHidrawTestbed() : m_testbed(umockdev_testbed_new()) {
    gchar* root = umockdev_testbed_get_root_dir(m_testbed);
    m_rootDir = root;
    g_free(root);
    // Readable by every user, so that a program run as another user finds the gamepad and
    // is refused by the node's own permission bits, as on a real system.
    chmod(m_rootDir.c_str(), 0755);
}

CFakeHidrawTestbed::~CFakeHidrawTestbed() {
    g_object_unref(m_testbed);
}

CFakeHidrawNode::CFakeHidrawNode(CFakeHidrawTestbed& testbed, uint16_t vendorId, std::string serial,
                                 std::string usbName)
    : m_testbed(testbed),
      m_vendorId(vendorId),
      m_serial(std::move(serial)),
      m_devnum(testbed.NextUsbPort() + 1),
      m_usbName(usbName.empty() ? "1-" + std::to_string(m_devnum - 1) : std::move(usbName)) {}

CFakeHidrawNode::~CFakeHidrawNode() {
    Unplug();
    std::lock_guard testbedLock(m_testbed.Lock());
    for (UMockdevIoctlBase* handler : m_handlers) {
        g_object_unref(handler);
    }
}

bool CFakeHidrawNode::Open(std::string&) {
    return true;
}

bool CFakeHidrawNode::PlugIn(uint16_t productId, std::string& error) {
    std::lock_guard testbedLock(m_testbed.Lock());
    std::lock_guard lock(m_mutex);
    if (m_pluggedIn) {
        return true;
    }
    m_productId = productId;
    m_nodeName = "hidraw" + std::to_string(m_testbed.NextNodeNumber());
    const std::string devnode = "/dev/" + m_nodeName;
    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(IoctlThunk), this);
    g_signal_connect(handler, "handle-read", G_CALLBACK(ReadThunk), this);
    g_signal_connect(handler, "handle-write", G_CALLBACK(WriteThunk), this);
    g_signal_connect(handler, "client-connected", G_CALLBACK(ConnectedThunk), this);
    g_signal_connect(handler, "client-vanished", G_CALLBACK(VanishedThunk), this);
    GError* attachError = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_testbed.Get(), devnode.c_str(), handler, &attachError)) {
        error = "cannot answer on " + devnode + ": " +
                (attachError != nullptr ? attachError->message : "unknown");
        g_clear_error(&attachError);
        g_object_unref(handler);
        return false;
    }
    m_handlers.push_back(handler);
    // The handler answers before the node's "add" goes out: Wine's HID bus opens the node as
    // soon as it hears of it.
    AddTree(productId);

    // The node is a pty. Reports go through the handler; the pty carries one token byte per
    // waiting report only so that poll() on the reader's descriptor wakes.
    const int master = umockdev_testbed_get_dev_fd(m_testbed.Get(), devnode.c_str());
    const char* slave = master >= 0 ? ptsname(master) : nullptr;
    m_ptyPath = slave != nullptr ? slave : "";
    m_tokenReader =
        m_ptyPath.empty() ? -1 : open(m_ptyPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_tokenReader < 0) {
        error = "the testbed gave " + devnode + " no pty";
        RemoveTree();
        return false;
    }
    termios raw;
    tcgetattr(m_tokenReader, &raw);
    cfmakeraw(&raw);
    tcsetattr(m_tokenReader, TCSANOW, &raw);
    m_pluggedIn = true;
    return true;
}

void CFakeHidrawNode::AddTree(uint16_t productId) {
    UMockdevTestbed* testbed = m_testbed.Get();
    const int number = std::stoi(m_nodeName.substr(std::strlen("hidraw")));
    const std::string vid = Hex4(m_vendorId), pid = Hex4(productId);
    const std::string productLine = vid + "/" + pid + "/100";
    // The kernel names a USB device "BUS-PORTS"; its devpath attribute holds the ports.
    const std::string& usbName = m_usbName;
    const size_t dash = usbName.find('-');
    const std::string busnum = dash == std::string::npos ? "1" : usbName.substr(0, dash);
    const std::string devpath = dash == std::string::npos ? usbName : usbName.substr(dash + 1);
    const std::string devnum = std::to_string(m_devnum);

    gchar* usb = umockdev_testbed_add_device(
        testbed, "usb", ("usb" + busnum + "/" + usbName).c_str(), nullptr,
        // attributes
        "idVendor", vid.c_str(), "idProduct", pid.c_str(), "bcdDevice", "0100", "manufacturer",
        kManufacturer, "product", kProductName, "serial", m_serial.c_str(), "busnum",
        busnum.c_str(), "devnum", devnum.c_str(), "devpath", devpath.c_str(), "speed", "12",
        nullptr,
        // properties
        "DEVTYPE", "usb_device", "PRODUCT", productLine.c_str(), "TYPE", "0/0/0", "BUSNUM", "001",
        "DEVNUM", ("00" + devnum).c_str(), nullptr);
    gchar* interface = umockdev_testbed_add_device(
        testbed, "usb", (usbName + ":1.0").c_str(), usb, "bInterfaceNumber", "00",
        "bInterfaceClass", "03", "bInterfaceSubClass", "00", "bInterfaceProtocol", "00", nullptr,
        "DEVTYPE", "usb_interface", "INTERFACE", "3/0/0", "PRODUCT", productLine.c_str(), nullptr);
    const std::string hidId =
        "0003:0000" + Hex4(m_vendorId, true) + ":0000" + Hex4(productId, true);
    const std::string hidName = "0003:" + Hex4(m_vendorId, true) + ":" + Hex4(productId, true) +
                                "." + Hex4(static_cast<unsigned>(number + 1), true);
    const std::string phys = "usb-0000:00:14.0-" + devpath + "/input0";
    const std::string modalias =
        "hid:b0003g0001v0000" + Hex4(m_vendorId, true) + "p0000" + Hex4(productId, true);
    gchar* hid = umockdev_testbed_add_device(testbed, "hid", hidName.c_str(), interface, nullptr,
                                             "HID_ID", hidId.c_str(), "HID_NAME", kProductName,
                                             "HID_PHYS", phys.c_str(), "HID_UNIQ", m_serial.c_str(),
                                             "MODALIAS", modalias.c_str(), nullptr);
    umockdev_testbed_set_attribute_binary(testbed, hid, "report_descriptor",
                                          const_cast<uint8_t*>(kReportDescriptor),
                                          sizeof kReportDescriptor);
    const std::string devnode = "/dev/" + m_nodeName;
    const std::string dev = std::to_string(kHidrawMajor) + ":" + std::to_string(number);
    // Only a device read from umockdev's record format gets a node in /dev (a pty).
    const std::string hidraw = std::string(hid) + "/hidraw/" + m_nodeName;
    const std::string record = "P: " + hidraw.substr(std::strlen("/sys")) + "\nN: " + m_nodeName +
                               "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=" + devnode +
                               "\nE: MAJOR=" + std::to_string(kHidrawMajor) +
                               "\nE: MINOR=" + std::to_string(number) + "\nA: dev=" + dev + "\n";
    if (!umockdev_testbed_add_from_string(testbed, record.c_str(), nullptr)) {
        std::fprintf(stderr, "fake hidraw: cannot add %s\n", hidraw.c_str());
    }
    umockdev_testbed_set_attribute_link(testbed, hidraw.c_str(), "device", "../..");
    m_sysPaths = {usb, interface, hid, hidraw};
    for (gchar* path : {usb, interface, hid}) {
        g_free(path);
    }
}

void CFakeHidrawNode::RemoveTree() {
    // Children first, each announced before it goes: umockdev sends no event on removal.
    for (auto path = m_sysPaths.rbegin(); path != m_sysPaths.rend(); ++path) {
        umockdev_testbed_uevent(m_testbed.Get(), path->c_str(), "remove");
    }
    for (auto path = m_sysPaths.rbegin(); path != m_sysPaths.rend(); ++path) {
        umockdev_testbed_remove_device(m_testbed.Get(), path->c_str());
    }
    m_sysPaths.clear();
    if (m_tokenReader >= 0) {
        close(m_tokenReader);
        m_tokenReader = -1;
    }
    m_ptyPath.clear();
}

void CFakeHidrawNode::Unplug() {
    std::lock_guard testbedLock(m_testbed.Lock());
    std::lock_guard lock(m_mutex);
    if (!m_pluggedIn) {
        return;
    }
    m_pluggedIn = false;
    m_requests.clear();
    m_unread.clear();
    // Wake every reader that polls or reads, so that its read fails with ENODEV now.
    for (auto& [client, reader] : m_readers) {
        reader.reports.clear();
        if (reader.waitingRead != nullptr) {
            CompleteRead(std::exchange(reader.waitingRead, nullptr), nullptr, ENODEV);
        }
        PutToken();
    }
    RemoveTree();
}

void CFakeHidrawNode::PutToken() {
    const int master = umockdev_testbed_get_dev_fd(m_testbed.Get(), ("/dev/" + m_nodeName).c_str());
    const char token = 'r';
    if (master < 0 || write(master, &token, 1) != 1) {
        std::fprintf(stderr, "fake hidraw: cannot wake the readers of %s\n", m_nodeName.c_str());
    }
}

void CFakeHidrawNode::TakeToken() {
    char token;
    if (m_tokenReader >= 0 && read(m_tokenReader, &token, 1) != 1) {
        std::fprintf(stderr, "fake hidraw: no token for a report of %s\n", m_nodeName.c_str());
    }
}

void CFakeHidrawNode::Send(const uint8_t* data, size_t length) {
    std::lock_guard testbedLock(m_testbed.Lock());
    std::lock_guard lock(m_mutex);
    if (!m_pluggedIn) {
        return;
    }
    const std::vector<uint8_t> report(data, data + length);
    const uint64_t number = ++m_reportsSent;
    bool read = false, queued = false;
    for (auto& [client, reader] : m_readers) {
        if (reader.node != m_nodeName) {
            continue;
        }
        if (reader.waitingRead != nullptr) {
            CompleteRead(std::exchange(reader.waitingRead, nullptr), &report, 0);
            read = true;
        } else if (reader.reports.size() < kReportsPerReader) {
            reader.reports.emplace_back(number, report);
            queued = true;
        }
    }
    if (queued && !read) {
        m_unread.insert(number);
        PutToken();
    }
}

std::string CFakeHidrawNode::Name() const {
    std::lock_guard lock(m_mutex);
    return m_nodeName;
}

std::string CFakeHidrawNode::Location() const {
    std::lock_guard lock(m_mutex);
    return "/dev/" + m_nodeName;
}

void CFakeHidrawNode::Wait(std::unique_lock<std::mutex>& lock,
                           std::optional<Clock::time_point> until, const ReportSink& sink) {
    lock.unlock();
    std::deque<std::vector<uint8_t>> taken;
    {
        std::unique_lock own(m_mutex);
        const auto ready = [this] { return m_woken || !m_requests.empty(); };
        if (until) {
            m_toGamepad.wait_until(own, *until, ready);
        } else {
            m_toGamepad.wait(own, ready);
        }
        m_woken = false;
        taken.swap(m_requests);
    }
    lock.lock();
    const Clock::time_point now = Clock::now();
    for (const std::vector<uint8_t>& report : taken) {
        sink(report.data(), report.size(), now);
    }
}

void CFakeHidrawNode::Wake() {
    std::lock_guard lock(m_mutex);
    m_woken = true;
    m_toGamepad.notify_all();
}

bool CFakeHidrawNode::SetNodeMode(unsigned mode) {
    std::lock_guard lock(m_mutex);
    // The preload connects every opener to the node's ioctl socket before the open itself
    // and ends a process that may not: the socket is open to all, the node decides.
    const std::string socket = m_testbed.RootDir() + "/ioctl/dev/" + m_nodeName;
    return m_pluggedIn && chmod(socket.c_str(), 0666) == 0 && chmod(m_ptyPath.c_str(), mode) == 0;
}

bool CFakeHidrawNode::ServesLocked(UMockdevIoctlClient* client) const {
    const auto reader = m_readers.find(client);
    return m_pluggedIn && reader != m_readers.end() && reader->second.node == m_nodeName;
}

void CFakeHidrawNode::OnConnected(UMockdevIoctlClient* client) {
    std::lock_guard lock(m_mutex);
    const char* devnode = umockdev_ioctl_client_get_devnode(client);
    const std::string name = devnode != nullptr ? std::string(devnode) : std::string();
    m_readers[client].node = name.substr(name.rfind('/') + 1);
}

void CFakeHidrawNode::OnVanished(UMockdevIoctlClient* client) {
    std::lock_guard lock(m_mutex);
    const auto reader = m_readers.find(client);
    if (reader != m_readers.end()) {
        if (reader->second.waitingRead != nullptr) {
            g_object_unref(reader->second.waitingRead);
        }
        const auto queued = std::move(reader->second.reports);
        m_readers.erase(reader);
        // A report that only this opener held (one that never reads, such as a lock's, or one
        // closed before it read) must not leave its token behind: a later opener's poll would
        // wake for it and its read would wait for ever, which no hidraw node does.
        for (const auto& entry : queued) {
            const uint64_t number = entry.first;
            const bool heldElsewhere =
                std::any_of(m_readers.begin(), m_readers.end(), [number](const auto& other) {
                    return std::any_of(other.second.reports.begin(), other.second.reports.end(),
                                       [number](const auto& r) { return r.first == number; });
                });
            if (!heldElsewhere && m_unread.erase(number) != 0) {
                TakeToken();
            }
        }
    }
}

void CFakeHidrawNode::CompleteRead(UMockdevIoctlClient* client, const std::vector<uint8_t>* report,
                                   int error) {
    long result = -1;
    if (report != nullptr) {
        // One whole report per read, cut to the reader's buffer, as hidraw gives it.
        UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
        const size_t length = std::min(report->size(), static_cast<size_t>(buffer->data_len));
        std::memcpy(buffer->data, report->data(), length);
        result = static_cast<long>(length);
    }
    umockdev_ioctl_client_complete(client, result, error);
    g_object_unref(client);
}

gboolean CFakeHidrawNode::OnIoctl(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    long result = -ENOTTY;
    std::unique_lock lock(m_mutex);
    if (!ServesLocked(client)) {
        result = -ENODEV;
    } else if (_IOC_TYPE(request) == 'H') {
        const size_t size = _IOC_SIZE(request);
        switch (_IOC_NR(request)) {
            case _IOC_NR(HIDIOCGRDESCSIZE): {
                UMockdevIoctlData* out = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), nullptr);
                const int descriptorSize = sizeof kReportDescriptor;
                std::memcpy(out->data, &descriptorSize, sizeof descriptorSize);
                g_object_unref(out);
                result = 0;
                break;
            }
            case _IOC_NR(HIDIOCGRDESC): {
                UMockdevIoctlData* out =
                    umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), nullptr);
                auto* descriptor = reinterpret_cast<hidraw_report_descriptor*>(out->data);
                const size_t copied = std::min<size_t>(descriptor->size, sizeof kReportDescriptor);
                std::memcpy(descriptor->value, kReportDescriptor, copied);
                g_object_unref(out);
                result = 0;
                break;
            }
            case _IOC_NR(HIDIOCGRAWINFO): {
                UMockdevIoctlData* out =
                    umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_devinfo), nullptr);
                const hidraw_devinfo info{BUS_USB, static_cast<__s16>(m_vendorId),
                                          static_cast<__s16>(m_productId)};
                std::memcpy(out->data, &info, sizeof info);
                g_object_unref(out);
                result = 0;
                break;
            }
            case 0x04:  // HIDIOCGRAWNAME(len)
                result = CopyString(arg, size, kProductName);
                break;
            case 0x05:  // HIDIOCGRAWPHYS(len)
                result = CopyString(arg, size, "usb-0000:00:14.0/input0");
                break;
            case 0x08:  // HIDIOCGRAWUNIQ(len)
                result = CopyString(arg, size, m_serial);
                break;
            default:
                break;
        }
    }
    lock.unlock();
    umockdev_ioctl_client_complete(client, result < 0 ? -1 : result,
                                   result < 0 ? static_cast<int>(-result) : 0);
    return TRUE;
}

gboolean CFakeHidrawNode::OnRead(UMockdevIoctlClient* client) {
    std::lock_guard lock(m_mutex);
    auto reader = m_readers.find(client);
    g_object_ref(client);
    if (!ServesLocked(client)) {
        CompleteRead(client, nullptr, ENODEV);
    } else if (reader->second.reports.empty() && !m_unread.empty()) {
        // The shared pty woke this opener's poll for a report that only other openers hold.
        // A hidraw node's poll is the opener's own and would not have woken: answer "nothing
        // now", which a reader after poll takes as no report, instead of a read that waits
        // for a report that may never come to it.
        CompleteRead(client, nullptr, EAGAIN);
    } else if (reader->second.reports.empty()) {
        reader->second.waitingRead = client;  // until a report comes or the gamepad goes
    } else {
        const auto& [number, report] = reader->second.reports.front();
        CompleteRead(client, &report, 0);
        if (m_unread.erase(number) != 0) {
            TakeToken();
        }
        reader->second.reports.pop_front();
    }
    return TRUE;
}

gboolean CFakeHidrawNode::OnWrite(UMockdevIoctlClient* client) {
    UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
    long result;
    int error = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!ServesLocked(client)) {
            result = -1;
            error = ENODEV;
        } else {
            m_requests.emplace_back(buffer->data, buffer->data + buffer->data_len);
            m_toGamepad.notify_all();
            result = buffer->data_len;
        }
    }
    umockdev_ioctl_client_complete(client, result, error);
    return TRUE;
}
