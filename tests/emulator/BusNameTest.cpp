/*
 * Runs emulated gamepads on a virtual bus directory, where each one appears as a Unix socket file.
 * A second gamepad whose socket would take the same name is refused without disturbing the first.
 * A socket file nobody listens on is taken over. Gamepads with different names list with their own
 * location and serial, remove their files when unplugged or stopped, and come back with the same
 * identity.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "EmulatorRig.h"
#include "device/virtualbus/BusSocketName.h"

namespace {

// The inode shows whether the socket file was replaced; 0 means lstat found no file.
ino_t InodeOf(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST(EmulatorOnTheBus, ASecondGamepadUnderTheSameNameIsRefused) {
    CEmulatorRig rig;
    const std::string socket = rig.Emulator().SocketPath();
    const ino_t first = InodeOf(socket);
    ASSERT_NE(first, 0u);

    CEmulatorOptions options;
    options.busDirectory = rig.Bus().Path();
    // Only the location differs from the rig's gamepad; the socket name stays the same, so Start
    // must fail.
    options.location = "elsewhere";
    CGamepadEmulator second(options);
    std::string error;
    EXPECT_FALSE(second.Start(&error));
    EXPECT_NE(error.find("another device is on the bus as " + socket), std::string::npos) << error;

    EXPECT_EQ(InodeOf(socket), first);
    const std::vector<CHidInterfaceInfo> listed = rig.Backend().Enumerate();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].location, "pad");  // the first one's, untouched
    ASSERT_TRUE(rig.Connect());
    EXPECT_EQ(rig.Request(CMD_GET_INFO), 0);
    EXPECT_EQ(rig.Emulator().Snapshot().stats.reportsReceived, 1u);
}

TEST(EmulatorOnTheBus, ASocketLeftBehindByAGoneGamepadIsTakenOver) {
    CTempFolder bus;
    // The path the emulator with default options takes, as the SocketPath check below confirms.
    const std::string path = bus.File("6e3b-1a5c-pad.sock");
    {
        // Bound and closed: the file stays, nobody listens.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address;
        ASSERT_TRUE(MakeUnixAddress(path, address));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    CEmulatorOptions options;
    options.busDirectory = bus.Path();
    CGamepadEmulator emulator(options);
    std::string error;
    ASSERT_TRUE(emulator.Start(&error)) << error;
    EXPECT_EQ(emulator.SocketPath(), path);
    CVirtualBusBackend backend(bus.Path());
    CHid hid(backend);
    EXPECT_EQ(hid.FindDevice(), 1);
    EXPECT_EQ(hid.OpenDevice(), 1);
}

TEST(EmulatorOnTheBus, GamepadsOnOneBusDifferByDefaultAndTakeTheirIdentityAlong) {
    CTempFolder bus;
    std::vector<std::unique_ptr<CGamepadEmulator>> gamepads;
    for (const char* name : {"pad", "pad2"}) {
        CEmulatorOptions options;
        options.busDirectory = bus.Path();
        options.name = name;
        gamepads.push_back(std::make_unique<CGamepadEmulator>(options));
        ASSERT_TRUE(gamepads.back()->Start());
    }
    CVirtualBusBackend backend(bus.Path());
    const std::vector<CHidInterfaceInfo> listed = backend.Enumerate();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].location, "pad");
    EXPECT_EQ(listed[0].serial, "KX-pad");
    EXPECT_EQ(listed[1].location, "pad2");
    EXPECT_EQ(listed[1].serial, "KX-pad2");

    // Unplugged, nothing of a gamepad stays on the bus; plugged in again, its identity is back.
    gamepads[0]->Unplug();
    gamepads[1]->Stop();
    // Unplug and Stop both leave the bus directory empty.
    EXPECT_EQ(std::filesystem::directory_iterator(bus.Path()),
              std::filesystem::directory_iterator());
    ASSERT_TRUE(gamepads[0]->PlugIn());
    ASSERT_EQ(backend.Enumerate().size(), 1u);
    EXPECT_EQ(backend.Enumerate()[0].serial, "KX-pad");
}

}  // namespace
