#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "TapBackend.h"
#include "common/TempFolder.h"
#include "device/virtualbus/VirtualBusBackend.h"
#include "emulator/GamepadEmulator.h"
#include "package/PackageWriter.h"
#include "protocol/CommandFrame.h"
#include "update/TextTable.h"

// A dialog on a virtual bus with an emulated gamepad plugged in, and a package to send.
class UpdateFixture : public ::testing::Test {
protected:
    UpdateFixture() {
        m_busDir = m_dir.File("bus");
        ::mkdir(m_busDir.c_str(), 0700);
        m_options.busDirectory = m_busDir;
        m_options.version = 123;
        m_options.revision = 5;
        m_packagePath = m_dir.File("firmware.dat");
    }

    ~UpdateFixture() override {
        m_harness.reset();
        m_tap.reset();
        m_bus.reset();
        if (m_gamepad) {
            m_gamepad->Stop();
        }
    }

    void StartGamepad() {
        m_gamepad = std::make_unique<CGamepadEmulator>(m_options);
        std::string error;
        ASSERT_TRUE(m_gamepad->Start(&error)) << error;
    }

    void StartDialog() {
        m_bus = std::make_unique<CVirtualBusBackend>(m_busDir);
        m_tap = std::make_unique<CTapBackend>(*m_bus);
        m_harness = std::make_unique<CDialogHarness>(*m_tap);
        m_harness->Init();
    }

    // Clicks the update button with the chooser answered by `chosen` and boxes by `answers`,
    // and waits for the run to end.
    void RunUpdate(std::optional<std::string> chosen, std::vector<EMessageBoxAnswer> answers = {}) {
        ASSERT_TRUE(m_package.Write(m_packagePath));
        m_harness->OnWindowThread([&] {
            m_harness->view().QueueChooserAnswer(chosen);
            for (EMessageBoxAnswer a : answers) {
                m_harness->view().QueueBoxAnswer(a);
            }
        });
        m_eventsBeforeRun = m_harness->Events().size();
        m_harness->Click();
        ASSERT_TRUE(m_harness->WaitForRunEnd(std::chrono::seconds(90)));
    }

    // What the view showed since the click.
    std::vector<std::string> RunEvents() {
        const auto all = m_harness->Events();
        return {all.begin() + static_cast<long>(m_eventsBeforeRun), all.end()};
    }

    // The flash holds the image at its start address.
    void ExpectFlashHolds(size_t record) {
        const FirmwareHeader& h = m_package.Header(record);
        const std::vector<uint8_t> flash = m_gamepad->Flash();
        ASSERT_GE(flash.size(), h.startAddress + h.imageSize);
        const std::vector<uint8_t> image = m_package.Image(record);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + h.startAddress));
    }

    size_t CountCommand(uint16_t command) const {
        size_t n = 0;
        for (uint16_t c : m_tap->Commands()) {
            n += c == command;
        }
        return n;
    }

    CTempFolder m_dir;
    std::string m_busDir;
    std::string m_packagePath;
    CEmulatorOptions m_options;
    CPackageWriter m_package;
    std::unique_ptr<CGamepadEmulator> m_gamepad;
    std::unique_ptr<CVirtualBusBackend> m_bus;
    std::unique_ptr<CTapBackend> m_tap;
    std::unique_ptr<CDialogHarness> m_harness;
    size_t m_eventsBeforeRun = 0;
};

inline bool Contains(const std::vector<std::string>& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

// The event of an OK box showing text `textIndex` of the table under the program's caption.
inline std::string BoxEvent(int textIndex) {
    return "box:ok:" + LoadText(kTextCaption) + ":" + LoadText(textIndex);
}

// How many OK boxes the events hold.
inline size_t CountBoxes(const std::vector<std::string>& events) {
    return static_cast<size_t>(
        std::count_if(events.begin(), events.end(),
                      [](const std::string& e) { return e.rfind("box:ok:", 0) == 0; }));
}
