// The emulated boot loader on arbitrary output reports: the input is cut into 64-byte reports
// (the last one may be shorter) that one boot loader parses and handles in turn.
#include <algorithm>
#include <string>

#include "FuzzCheck.h"
#include "emulator/BootLoaderModel.h"
#include "protocol/CommandFrame.h"

namespace {
// Every session and announced image checked below must fit within these 4096 bytes.
constexpr uint32_t kFlashSize = 4096;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One model lives across all reports, so a session begun in one report carries on into the
    // next.
    CBootLoaderModel model(kFlashSize, CBootIdentity{});
    for (size_t at = 0; at < size; at += 64) {
        // A final piece shorter than 64 bytes is still parsed; the check below requires that only
        // full reports parse.
        const size_t length = std::min<size_t>(64, size - at);
        CBootRequest request;
        std::string reason;
        if (!ParseBootRequest(data + at, length, request, reason)) {
            // A refused report must say why, and it is not handled.
            FUZZ_CHECK(!reason.empty());
            continue;
        }
        FUZZ_CHECK(length == 64 && request.length <= PIECE_SIZE);
        FUZZ_CHECK(request.payload.size() == request.length);
        const CBootOutcome outcome = model.Handle(request, 0);
        FUZZ_CHECK(outcome.reply[ReplyReport::kOffsetMarker] == CommandFrame::kMarker);
        FUZZ_CHECK(ReadU16(outcome.reply.data() + ReplyReport::kOffsetStatus) == outcome.status);
        FUZZ_CHECK(ReadU16(outcome.reply.data() + ReplyReport::kOffsetCommandEcho) ==
                   request.command);
        // A refusal text is present exactly when the status is not BOOT_OK.
        FUZZ_CHECK((outcome.status == BOOT_OK) == outcome.refusal.empty());
        // A written block must sit in flash at its address, byte for byte.
        if (outcome.blockWritten) {
            FUZZ_CHECK(std::equal(request.payload.begin(), request.payload.end(),
                                  model.Flash().begin() + request.address));
        }
        const CBootSession& session = model.Session();
        FUZZ_CHECK(model.Flash().size() == kFlashSize);
        FUZZ_CHECK(session.bytesWritten <= session.size);
        FUZZ_CHECK(uint64_t{session.address} + session.size <= kFlashSize);
        // A Finished session must have written all of its bytes.
        FUZZ_CHECK(session.state != ESessionState::Finished ||
                   session.bytesWritten == session.size);
        FUZZ_CHECK(model.AnnouncedImage().size() <= kFlashSize);
        // A restart resets the model before the next report is parsed.
        if (outcome.restart) {
            model.Reset();
        }
    }
    return 0;
}
