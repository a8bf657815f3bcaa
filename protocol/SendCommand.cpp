#include "app/UpdateDlg.h"
#include "protocol/CommandFrame.h"

bool CUpdateDlg::SendCommand(const uint8_t* payload, uint32_t length, uint32_t address,
                             uint32_t totalSize, uint16_t command, uint16_t reserved,
                             bool withChecksum) {
    uint8_t frame[CommandFrame::kBufferSize];
    const size_t size = BuildCommandFrame(frame, payload, length, address, totalSize, command,
                                          reserved, withChecksum);
    return m_hid.WriteReport(frame, static_cast<uint8_t>(size)) != 0;
}

bool CUpdateDlg::ReadAcceptedReply(uint16_t command) {
    return m_hid.ReadReport(g_replyReport.data(), ReplyReport::kSize) == 0 &&
           IsAcceptedReply(command);
}

void CUpdateDlg::DiscardStaleReplies() {
    // A reply already waiting answers an earlier request; taken as the answer to the one about
    // to be sent, it could count a block as written that the gamepad never saw.
    m_hid.DiscardPendingReports();
}
