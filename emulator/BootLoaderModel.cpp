/*
 * Emulates the gamepad's boot loader. ParseBootRequest turns a 64-byte output report into a
 * CBootRequest, and CBootLoaderModel::Handle runs that request against a flash image and a
 * session, giving a CBootOutcome whose reply carries the marker, the status and the echoed
 * command. An update goes CMD_BEGIN (erase and announce a range), then CMD_WRITE_DATA blocks
 * filling that range, then CMD_FINISH, which takes the new version only once every announced byte
 * is written. Reset drops the session but keeps the flash and the last announced range that
 * AnnouncedImage reads.
 */
#include "emulator/BootLoaderModel.h"

#include <algorithm>
#include <cstdio>

#include "protocol/CommandFrame.h"
#include "protocol/DeviceInfo.h"

namespace {

constexpr size_t kOutputReportLength = 64;
constexpr uint8_t kOutputReportId = 0x81;

CBootOutcome Refuse(uint16_t status, std::string reason) {
    CBootOutcome outcome;
    outcome.status = status;
    outcome.refusal = std::move(reason);
    return outcome;
}

}  // namespace

bool ParseBootRequest(const uint8_t* report, size_t length, CBootRequest& request,
                      std::string& reason) {
    using namespace CommandFrame;
    if (length != kOutputReportLength) {
        reason = "output report of " + std::to_string(length) + " bytes, not 64";
        return false;
    }
    if (report[0] != kOutputReportId) {
        reason = "report ID is not 0x81";
        return false;
    }
    const uint8_t* frame = report + 1;
    if (frame[kOffsetMarker] != kMarker) {
        reason = "frame marker is not 5";
        return false;
    }
    request.length = ReadU16(frame + kOffsetLength);
    // Bounding the length before the payload copy keeps the read within what a frame may carry; a
    // report failing here gets no reply at all, unlike the refusals made in Handle.
    if (request.length > PIECE_SIZE) {
        reason = "payload length " + std::to_string(request.length) + " is over " +
                 std::to_string(PIECE_SIZE);
        return false;
    }
    request.command = ReadU16(frame + kOffsetCommand);
    request.reserved = ReadU16(frame + kOffsetReserved);
    request.checksum = ReadU16(frame + kOffsetChecksum);
    request.totalSize = ReadU32(frame + kOffsetTotalSize);
    request.address = ReadU32(frame + kOffsetAddress);
    request.payload.assign(frame + kOffsetPayload, frame + kOffsetPayload + request.length);
    return true;
}

std::string CommandName(uint16_t command) {
    switch (command) {
        case CMD_GET_INFO:
            return "CMD_GET_INFO";
        case CMD_BEGIN:
            return "CMD_BEGIN";
        case CMD_WRITE_DATA:
            return "CMD_WRITE_DATA";
        case CMD_FINISH:
            return "CMD_FINISH";
        case CMD_RESTART:
            return "CMD_RESTART";
        default: {
            char text[8];
            // The format gives at most six characters plus the terminator, so eight bytes hold it:
            // 0x1234 gives "0x1234", 0x7 gives "0x0007".
            std::snprintf(text, sizeof text, "0x%04x", unsigned{command});
            return text;
        }
    }
}

CBootLoaderModel::CBootLoaderModel(uint32_t flashSize, const CBootIdentity& identity)
    : m_flash(flashSize, 0xFF), m_identity(identity) {}

void CBootLoaderModel::Reset() {
    // Only the session is replaced, so m_written, m_lastAddress and m_lastSize stay. WriteData and
    // Finish then answer BOOT_NO_SESSION, after their own earlier checks, until a new CMD_BEGIN.
    m_session = CBootSession();
}

void CBootLoaderModel::RevertVersion() {
    if (m_finishedOnce) {
        m_identity = m_identityBeforeFinish;
    }
}

std::vector<uint8_t> CBootLoaderModel::AnnouncedImage() const {
    // Before any CMD_BEGIN both fields are 0, giving an empty vector. Begin records only ranges
    // that lie inside m_flash, so the slice stays in bounds.
    const auto begin = m_flash.begin() + m_lastAddress;
    return std::vector<uint8_t>(begin, begin + m_lastSize);
}

CBootOutcome CBootLoaderModel::Handle(const CBootRequest& request, uint32_t eraseMs) {
    CBootOutcome outcome;
    switch (request.command) {
        case CMD_GET_INFO:
            outcome = Identify();
            break;
        case CMD_BEGIN:
            outcome = Begin(request, eraseMs);
            break;
        case CMD_WRITE_DATA:
            outcome = WriteData(request);
            break;
        case CMD_FINISH:
            outcome = Finish(request);
            break;
        case CMD_RESTART:
            outcome.restart = true;
            break;
        default:
            outcome = Refuse(BOOT_UNKNOWN_COMMAND, "unknown command");
            break;
    }
    // The header is written after the command's own outcome, so refusals and restarts get it too,
    // and it takes precedence over anything the command put in bytes 1 to 5. Byte 0 is left for
    // the report style.
    outcome.reply[1] = CommandFrame::kMarker;
    WriteU16(outcome.reply.data() + 2, outcome.status);
    WriteU16(outcome.reply.data() + 4, request.command);
    return outcome;
}

CBootOutcome CBootLoaderModel::Identify() const {
    CBootOutcome outcome;
    uint8_t* reply = outcome.reply.data();
    WriteU16(reply + DeviceInfoOffsets::kVersion, m_identity.version);
    reply[DeviceInfoOffsets::kVersion + 2] = static_cast<uint8_t>(m_identity.beta);
    WriteU16(reply + DeviceInfoOffsets::kProductId, m_identity.productId);
    WriteU16(reply + DeviceInfoOffsets::kRevision, m_identity.revision);
    return outcome;
}

CBootOutcome CBootLoaderModel::Begin(const CBootRequest& request, uint32_t eraseMs) {
    // The sum is taken in 64 bits so that a range near the top cannot wrap: address 0xFFFFFFF0
    // with size 0x20 gives 0x100000010, which is above any flash size, so the range is refused.
    const uint64_t end = uint64_t{request.address} + request.totalSize;
    if (request.totalSize == 0 || end > m_flash.size()) {
        return Refuse(BOOT_BAD_RANGE, "announced image does not lie in flash");
    }
    std::fill_n(m_flash.begin() + request.address, request.totalSize, 0xFF);
    m_session = CBootSession{ESessionState::Begun, request.address, request.totalSize, 0};
    m_lastAddress = request.address;
    m_lastSize = request.totalSize;
    m_written.assign(request.totalSize, false);
    CBootOutcome outcome;
    outcome.busyMs = eraseMs;
    return outcome;
}

CBootOutcome CBootLoaderModel::WriteData(const CBootRequest& request) {
    // The checks run in this order, so a block is judged on its own before the session is looked
    // at: a block with a wrong checksum and no session answers BOOT_BAD_CHECKSUM.
    if (request.reserved != 0) {
        return Refuse(BOOT_BAD_RESERVED, "reserved field is not 0");
    }
    if (request.length == 0) {
        return Refuse(BOOT_BAD_LENGTH, "empty block");
    }
    if (Crc16(request.payload.data(), request.length) != request.checksum) {
        return Refuse(BOOT_BAD_CHECKSUM, "checksum does not match the block");
    }
    if (m_session.state != ESessionState::Begun) {
        return Refuse(BOOT_NO_SESSION, "no update begun");
    }
    if (request.totalSize != m_session.size) {
        return Refuse(BOOT_SIZE_MISMATCH, "total size differs from the announced one");
    }
    // Both ends are 64-bit for the same wrap reason as in Begin. blockPastImage tells an overrun
    // of the image's end apart from a block that starts too early.
    const uint64_t end = uint64_t{request.address} + request.length;
    const uint64_t imageEnd = uint64_t{m_session.address} + m_session.size;
    if (request.address < m_session.address || end > imageEnd) {
        CBootOutcome outcome =
            Refuse(BOOT_BAD_RANGE, end > imageEnd ? "block reaches past the image"
                                                  : "block starts before the image");
        outcome.blockPastImage = end > imageEnd;
        return outcome;
    }
    std::copy(request.payload.begin(), request.payload.end(), m_flash.begin() + request.address);
    // Counting only bytes not yet marked makes bytesWritten a count of distinct bytes. With the
    // image at 0x1000, a block at 0x1080 of 0x40 bytes marks offsets 0x80 to 0xBF, and sending it
    // again adds nothing.
    for (uint32_t offset = request.address - m_session.address; offset < end - m_session.address;
         ++offset) {
        if (!m_written[offset]) {
            m_written[offset] = true;
            ++m_session.bytesWritten;
        }
    }
    CBootOutcome outcome;
    outcome.blockWritten = true;
    return outcome;
}

CBootOutcome CBootLoaderModel::Finish(const CBootRequest& request) {
    // The payload is two 32-bit words read with ReadU32: the image size, then the version word.
    if (request.length != 8) {
        return Refuse(BOOT_BAD_LENGTH, "finish payload is not 8 bytes");
    }
    // Only Idle is refused, so a repeated CMD_FINISH on a finished session is checked and accepted
    // again.
    if (m_session.state == ESessionState::Idle) {
        return Refuse(BOOT_NO_SESSION, "no update begun");
    }
    if (ReadU32(request.payload.data()) != m_session.size) {
        return Refuse(BOOT_SIZE_MISMATCH, "image size differs from the announced one");
    }
    if (m_session.bytesWritten != m_session.size) {
        return Refuse(BOOT_INCOMPLETE, "image not completely written");
    }
    const uint32_t versionWord = ReadU32(request.payload.data() + 4);
    // The identity is saved only at the first accepted finish, so RevertVersion returns to the
    // identity from before that one, however many finishes follow.
    if (!m_finishedOnce) {
        m_identityBeforeFinish = m_identity;
        m_finishedOnce = true;
    }
    // The low half is the version and the high half the beta number: 0x00020087 gives version 135
    // and beta 2.
    m_identity.version = static_cast<uint16_t>(versionWord);
    m_identity.beta = static_cast<uint16_t>(versionWord >> 16);
    m_session.state = ESessionState::Finished;
    return CBootOutcome();
}
