#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How the emulated gamepad delivers its input reports: as a device that numbers them (report
// ID 2 first, 64 bytes) or as one that does not (63 bytes, the host then sees a trailing 0xFF).
enum class EReportStyle { Numbered, Unnumbered };

// Where the gamepad comes back after CMD_RESTART: in update mode with the version the last
// CMD_FINISH gave it (as a gamepad whose mode switch stays on 'D'), in update mode with the
// version it had before (an image that did not take), or in normal mode (the switch was moved
// back, so it leaves update mode).
enum class ERestartInto { UpdateMode, UpdateModeOldVersion, NormalMode };

// A request at which the gamepad leaves the bus instead of answering.
enum class ELeavePoint { Never, Identify, Begin, Finish, Restart };

// Faults to inject. Each is deterministic: rates draw from PRNGs seeded with `seed`, and
// counts count data blocks received.
struct CFaultOptions {
    uint32_t seed = 1;
    uint32_t losePercent = 0;     // share of requests lost on the way: never seen, never answered
    uint32_t dropPercent = 0;     // share of requests whose answer is lost
    uint32_t corruptPercent = 0;  // share of replies sent with a wrong marker
    uint32_t delayMs = 0;         // added to every reply
    uint32_t jitterMs = 0;        // up to this much more, drawn per reply
    uint32_t latePercent = 0;     // share of replies that come lateMs later still
    uint32_t lateMs = 250;        // beyond the host's whole wait for a block (~200 ms)
    bool duplicateReplies = false;
    bool wrongEchoFirst = false;     // a reply echoing another command before the real one
    bool errorStatusFirst = false;   // a reply with a non-zero status before the real one
    int64_t silentAfterBlocks = -1;  // answer nothing after this many data blocks; -1: never
    int64_t leaveAfterBlocks = -1;   // leave the bus at the data block after this many
    ELeavePoint leaveAt = ELeavePoint::Never;
    uint32_t eraseMs = 0;  // how long erasing at CMD_BEGIN takes
    bool noIdentify = false;
};

struct CEmulatorOptions {
    static constexpr uint16_t kVendorId = 0x6E3B;
    static constexpr uint16_t kUpdateModeProductId = 0x1A5C;

    std::string busDirectory;
    std::string name = "pad";  // the socket is "6e3b-PPPP-<name>.sock"
    // Where the gamepad says it is plugged in and its USB serial number, as hosts see them in
    // the interface's listing. Unset, they follow the name, which is unique on a bus; a serial
    // set to "" is a gamepad without one.
    std::optional<std::string> location;
    std::optional<std::string> serial;
    uint16_t normalModeProductId = 0x1A00;

    // What identification reports.
    uint16_t modelProductId = 0x1A5C;
    uint16_t version = 100;  // hundredths
    uint16_t beta = 0;       // 0 for a release; identification reports the low byte
    uint16_t revision = 1;

    EReportStyle reportStyle = EReportStyle::Numbered;
    uint32_t flashSize = 256 * 1024;

    uint32_t latencyMs = 0;   // from a request arriving to its reply being readable
    bool frameClock = false;  // replies wait for the start of the next 1 ms USB frame

    ERestartInto restartInto = ERestartInto::UpdateMode;
    uint32_t restartPauseMs = 200;  // off the bus between CMD_RESTART and coming back

    CFaultOptions faults;

    std::string flashOutPath;  // empty: no flash file
    std::string logPath;       // empty: no transcript
    bool logTimes = true;

    std::string Location() const { return location.value_or(name); }
    std::string Serial() const { return serial.value_or("KX-" + name); }
};
