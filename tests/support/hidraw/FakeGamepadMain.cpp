// kestrix-fake-hidraw: emulated gamepads behind fake hidraw nodes in a umockdev testbed, for
// the tests that run the programs through the system's own HID stack (hidapi's hidraw backend
// and libudev on Linux, Wine's winebus for the Windows programs).
//
// It prints "root DIR" (the testbed: run programs with UMOCKDEV_DIR=DIR and
// LD_PRELOAD=libumockdev-preload.so.0), then takes one command per line on standard input and
// answers each with one line on standard output ("error ..." when it failed):
//   add NAME [kestrix-gamepad-emu options]   plugs a new gamepad in    -> added NAME /dev/hidrawN
//       (--location names its USB port, "1-4.2"; --serial its serial number)
//   unplug NAME                              pulls its cable           -> unplugged NAME
//   plug NAME                                plugs it in again         -> plugged NAME /dev/hidrawM
//   where NAME                               where it is now           -> at NAME /dev/hidrawM
//   mode NAME OCTAL                          its node's permissions    -> mode NAME
//   stop NAME                                ends it, writes its flash -> stopped NAME
// End of input stops every gamepad and ends the program. umockdev's testbed works only inside
// its own preload: the program runs itself again with it.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/EmulatorArguments.h"
#include "emulator/GamepadEngine.h"
#include "tests/support/hidraw/FakeHidrawNode.h"

namespace {

struct CFakeGamepad {
    std::unique_ptr<CFakeHidrawNode> node;  // before the engine, which uses it until it ends
    std::unique_ptr<CGamepadEngine> engine;
};

class CControl {
public:
    std::string Run(const std::string& line);
    void StopAll();

private:
    std::string Add(const std::string& name, const std::vector<std::string>& arguments);

    CFakeHidrawTestbed m_testbed;
    std::map<std::string, CFakeGamepad> m_gamepads;

public:
    std::string RootDir() const { return m_testbed.RootDir(); }
};

std::string CControl::Add(const std::string& name, const std::vector<std::string>& arguments) {
    if (m_gamepads.count(name) != 0) {
        return "error " + name + " is there already";
    }
    // The bus directory is not used: the engine's transport is the fake node.
    std::vector<const char*> argv = {"kestrix-fake-hidraw", "--bus", "unused", "--name",
                                     name.c_str()};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    CEmulatorOptions options;
    std::string message;
    if (ParseEmulatorArguments(static_cast<int>(argv.size()), argv.data(), options, message) !=
        EArgumentsResult::Run) {
        return "error " + message;
    }
    CFakeGamepad gamepad;
    gamepad.node = std::make_unique<CFakeHidrawNode>(
        m_testbed, CEmulatorOptions::kVendorId, options.Serial(), options.location.value_or(""));
    gamepad.engine = std::make_unique<CGamepadEngine>(options, *gamepad.node);
    if (!gamepad.engine->Start(&message)) {
        return "error " + message;
    }
    const std::string location = gamepad.engine->Location();
    m_gamepads.emplace(name, std::move(gamepad));
    return "added " + name + " " + location;
}

std::string CControl::Run(const std::string& line) {
    std::istringstream words(line);
    std::string command, name;
    words >> command >> name;
    std::vector<std::string> rest;
    for (std::string word; words >> word;) {
        rest.push_back(word);
    }
    if (command == "add") {
        return Add(name, rest);
    }
    const auto found = m_gamepads.find(name);
    if (found == m_gamepads.end()) {
        return "error no gamepad named '" + name + "'";
    }
    CGamepadEngine& engine = *found->second.engine;
    if (command == "unplug") {
        engine.Unplug();
        return "unplugged " + name;
    }
    if (command == "plug") {
        return engine.PlugIn() ? "plugged " + name + " " + engine.Location()
                               : "error " + engine.LastError();
    }
    if (command == "where") {
        return "at " + name + " " + engine.Location();
    }
    if (command == "mode" && rest.size() == 1) {
        return found->second.node->SetNodeMode(std::stoul(rest[0], nullptr, 8))
                   ? "mode " + name
                   : "error the node's mode cannot be set";
    }
    if (command == "stop") {
        engine.Stop();
        const std::string error = engine.LastError();
        return error.empty() ? "stopped " + name : "error " + error;
    }
    return "error unknown command '" + command + "'";
}

void CControl::StopAll() {
    for (auto& [name, gamepad] : m_gamepads) {
        gamepad.engine->Stop();
    }
    m_gamepads.clear();
}

}  // namespace

int main(int, char** argv) {
    constexpr const char* kPreload = "libumockdev-preload.so.0";
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr || std::strstr(preload, kPreload) == nullptr) {
        const std::string withPreload =
            std::string(kPreload) + (preload != nullptr ? std::string(" ") + preload : "");
        setenv("LD_PRELOAD", withPreload.c_str(), 1);
        execv("/proc/self/exe", argv);
        std::perror("kestrix-fake-hidraw: cannot run itself with umockdev's preload");
        return 1;
    }
    CControl control;
    std::cout << "root " << control.RootDir() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty()) {
            std::cout << control.Run(line) << std::endl;
        }
    }
    control.StopAll();
    return 0;
}
