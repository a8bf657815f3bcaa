#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The boot loader's status codes. The host only tells 0 (accepted) from the rest; the values
// say in the transcript why a request was refused.
enum EBootStatus : uint16_t {
    BOOT_OK = 0,
    BOOT_UNKNOWN_COMMAND = 1,
    BOOT_BAD_LENGTH = 2,
    BOOT_BAD_CHECKSUM = 3,
    BOOT_NO_SESSION = 4,
    BOOT_BAD_RANGE = 5,
    BOOT_SIZE_MISMATCH = 6,
    BOOT_INCOMPLETE = 7,
    BOOT_BAD_RESERVED = 8,
};

// One command frame taken from an output report.
struct CBootRequest {
    uint16_t command = 0;
    uint16_t reserved = 0;
    uint16_t length = 0;
    uint16_t checksum = 0;
    uint32_t totalSize = 0;
    uint32_t address = 0;
    std::vector<uint8_t> payload;
};

// Takes the frame out of a 64-byte output report. False, with the reason, for a report that
// the boot loader cannot parse and does not answer: wrong size or report ID, wrong marker, or
// a length beyond what a report carries.
bool ParseBootRequest(const uint8_t* report, size_t length, CBootRequest& request,
                      std::string& reason);

// "CMD_BEGIN" and so on; "0x1234" for an unknown code.
std::string CommandName(uint16_t command);

enum class ESessionState { Idle, Begun, Finished };

struct CBootSession {
    ESessionState state = ESessionState::Idle;
    uint32_t address = 0;  // the announced image range
    uint32_t size = 0;
    uint32_t bytesWritten = 0;  // distinct bytes of the image written so far
};

// A reply as the host's device link sees it; the lead byte is left to the report style.
using CReplyBody = std::array<uint8_t, 64>;

struct CBootOutcome {
    CReplyBody reply{};
    uint16_t status = BOOT_OK;
    std::string refusal;  // why, when the status is not BOOT_OK
    uint32_t busyMs = 0;  // the reply is ready only after this (erasing)
    bool blockWritten = false;
    bool blockPastImage = false;
    bool restart = false;
};

struct CBootIdentity {
    uint16_t productId = 0x1A5C;
    uint16_t version = 100;
    uint16_t beta = 0;
    uint16_t revision = 1;
};

// The boot loader's state machine over a flash that starts at address 0, erased to 0xFF.
// Not thread-safe.
class CBootLoaderModel {
public:
    CBootLoaderModel(uint32_t flashSize, const CBootIdentity& identity);

    CBootOutcome Handle(const CBootRequest& request, uint32_t eraseMs);
    // Forgets the session, as a reset does; the flash keeps its content.
    void Reset();
    // Reports again the version it had before the last CMD_FINISH gave it another: an image
    // that did not take.
    void RevertVersion();

    const std::vector<uint8_t>& Flash() const { return m_flash; }
    const CBootSession& Session() const { return m_session; }
    const CBootIdentity& Identity() const { return m_identity; }
    // The flash bytes of the last announced image range (empty before any CMD_BEGIN).
    std::vector<uint8_t> AnnouncedImage() const;

private:
    CBootOutcome Identify() const;
    CBootOutcome Begin(const CBootRequest& request, uint32_t eraseMs);
    CBootOutcome WriteData(const CBootRequest& request);
    CBootOutcome Finish(const CBootRequest& request);

    std::vector<uint8_t> m_flash;
    CBootIdentity m_identity;
    CBootSession m_session;
    uint32_t m_lastAddress = 0;  // the announced range outlives a reset for the flash file
    uint32_t m_lastSize = 0;
    std::vector<bool> m_written;  // per byte of the announced image
    CBootIdentity m_identityBeforeFinish;
    bool m_finishedOnce = false;
};
