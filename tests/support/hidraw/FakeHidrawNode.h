#pragma once

#include <umockdev.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "emulator/GamepadTransport.h"

// The umockdev testbed that the fake gamepads live in: a fake sysfs tree, /dev nodes and
// uevents, which programs run with libumockdev-preload.so.0 and UMOCKDEV_DIR see as the
// system's own. Hands out hidraw numbers and USB ports; a number is never used twice, as the
// kernel does not reuse one at once and umockdev cannot add the same /dev name twice.
class CFakeHidrawTestbed {
public:
    CFakeHidrawTestbed();
    ~CFakeHidrawTestbed();
    CFakeHidrawTestbed(const CFakeHidrawTestbed&) = delete;
    CFakeHidrawTestbed& operator=(const CFakeHidrawTestbed&) = delete;

    UMockdevTestbed* Get() { return m_testbed; }
    std::string RootDir() const { return m_rootDir; }
    int NextNodeNumber() { return m_nextNode++; }
    int NextUsbPort() { return m_nextPort++; }
    // umockdev's calls are made from the engines' threads and the control thread: one at a time.
    std::mutex& Lock() { return m_lock; }

private:
    UMockdevTestbed* m_testbed;
    std::string m_rootDir;
    int m_nextNode = 0;
    int m_nextPort = 1;
    std::mutex m_lock;
};

// One fake USB gamepad as the kernel shows it: USB device, interface, HID device and hidraw
// node in sysfs, the node in /dev, add and remove uevents. The node answers the hidraw ioctls,
// hands each written report to the engine and gives each reader one whole report per read, as
// hidraw does. It is the transport of a CGamepadEngine.
class CFakeHidrawNode : public CGamepadTransport {
public:
    // `usbName` is the USB device's name, its port path ("1-2.3"), kept across plug-ins as the
    // kernel keeps it for the same port; empty: a port of its own on bus 1.
    CFakeHidrawNode(CFakeHidrawTestbed& testbed, uint16_t vendorId, std::string serial,
                    std::string usbName = {});
    ~CFakeHidrawNode() override;

    bool Open(std::string& error) override;
    bool PlugIn(uint16_t productId, std::string& error) override;
    void Unplug() override;
    void Send(const uint8_t* data, size_t length) override;
    std::string Name() const override;
    std::string Location() const override;
    void Wait(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> until,
              const ReportSink& sink) override;
    void Wake() override;

    // The device node's permission bits (the pty behind it); false when not plugged in.
    bool SetNodeMode(unsigned mode);

    // umockdev's callbacks, on the testbed's worker thread.
    void OnConnected(UMockdevIoctlClient* client);
    void OnVanished(UMockdevIoctlClient* client);
    gboolean OnIoctl(UMockdevIoctlClient* client);
    gboolean OnRead(UMockdevIoctlClient* client);
    gboolean OnWrite(UMockdevIoctlClient* client);

private:
    struct CReader {
        std::string node;  // the node it opened: a reader of an earlier plug-in gets ENODEV
        std::deque<std::pair<uint64_t, std::vector<uint8_t>>> reports;  // numbered as sent
        // A read that waits for a report: the node is opened blocking, as hidapi and Wine do.
        UMockdevIoctlClient* waitingRead = nullptr;
    };
    static void CompleteRead(UMockdevIoctlClient* client, const std::vector<uint8_t>* report,
                             int error);
    bool ServesLocked(UMockdevIoctlClient* client) const;
    void AddTree(uint16_t productId);
    void RemoveTree();
    void PutToken();
    void TakeToken();

    CFakeHidrawTestbed& m_testbed;
    const uint16_t m_vendorId;
    const std::string m_serial;
    const int m_devnum;
    const std::string m_usbName;

    mutable std::mutex m_mutex;
    std::condition_variable m_toGamepad;
    bool m_woken = false;
    std::deque<std::vector<uint8_t>> m_requests;
    std::map<UMockdevIoctlClient*, CReader> m_readers;
    // All openers share the pty, so it holds one token per report that no opener has read
    // yet: poll() wakes the reader, whatever an opener that only writes leaves unread.
    uint64_t m_reportsSent = 0;
    std::set<uint64_t> m_unread;

    bool m_pluggedIn = false;
    uint16_t m_productId = 0;
    std::string m_nodeName;                      // "hidraw3"
    std::vector<std::string> m_sysPaths;         // parents first
    std::vector<UMockdevIoctlBase*> m_handlers;  // one per plug-in, kept for late readers
    int m_tokenReader = -1;  // the pty's other end, drained of one byte per report read
    std::string m_ptyPath;
};
