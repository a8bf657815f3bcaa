#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/TempFolder.h"
#include "emulator/GamepadEmulator.h"
#include "package/PackageWriter.h"

namespace {

// A gamepad that never saw CMD_BEGIN (a bad package, a cancelled run) leaves an empty flash
// file and no error when it stops.
TEST(EmulatorFlashFile, EmptyWhenNoUpdateBegan) {
    CTempFolder dir;
    CEmulatorOptions options;
    options.busDirectory = dir.File("bus");
    options.flashOutPath = dir.File("flash.bin");
    ASSERT_EQ(::mkdir(options.busDirectory.c_str(), 0700), 0);
    CGamepadEmulator gamepad(options);
    std::string error;
    ASSERT_TRUE(gamepad.Start(&error)) << error;
    gamepad.Stop();
    EXPECT_EQ(gamepad.LastError(), "");
    struct stat st {};
    ASSERT_EQ(::stat(options.flashOutPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

}  // namespace
