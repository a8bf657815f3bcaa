#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EmulatorRig.h"
#include "device/virtualbus/BusSocketName.h"

namespace {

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
    CGamepadEmulator second(options);
    std::string error;
    EXPECT_FALSE(second.Start(&error));
    EXPECT_NE(error.find("another device is on the bus as " + socket), std::string::npos) << error;

    EXPECT_EQ(InodeOf(socket), first);
    EXPECT_EQ(rig.Backend().Enumerate().size(), 1u);
    ASSERT_TRUE(rig.Connect());
    EXPECT_EQ(rig.Request(CMD_GET_INFO), 0);
    EXPECT_EQ(rig.Emulator().Snapshot().stats.reportsReceived, 1u);
}

TEST(EmulatorOnTheBus, ASocketLeftBehindByAGoneGamepadIsTakenOver) {
    CTempFolder bus;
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

}  // namespace
