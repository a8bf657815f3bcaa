/*
 * Turns an accepted CMD_GET_INFO reply into a DeviceInfo and a window title, and runs
 * identification for the update dialog. IdentifyDevice drops waiting reports, sends one frame and
 * reads up to ten times. Only on success does it store the result in the dialog and the global
 * version and set the title. OpenAndIdentify starts it only after an open that answers 1 while
 * g_bUpdateModeDevice is 1.
 */
#include <cstdio>

#include "app/TextTable.h"
#include "app/UpdateDlg.h"
#include "protocol/CommandFrame.h"
#include "protocol/DeviceInfo.h"

uint32_t g_dwDeviceVersion = 0x5A5A5A5A;

DeviceInfo DecodeDeviceInfo(const uint8_t* reply) {
    DeviceInfo info;
    const uint8_t* version = reply + DeviceInfoOffsets::kVersion;
    info.version = version[0] | (uint32_t{version[1]} << 8) | (uint32_t{version[2]} << 16);
    info.beta = version[2];
    info.productId = ReadU16(reply + DeviceInfoOffsets::kProductId);
    info.revision = ReadU16(reply + DeviceInfoOffsets::kRevision);
    return info;
}

std::string FormatDeviceTitle(const std::string& caption, const DeviceInfo& info) {
    // Hundredths: low 16 bits 0x7B (123) show as V1.23, and 0xFFFF shows as V655.35.
    const double version = (info.version & 0xFFFF) / 100.0;
    char title[256];
    if (info.beta == 0) {
        std::snprintf(title, sizeof title, "%s (GamePad V%0.2f  rev %d)", caption.c_str(), version,
                      int{info.revision});
    } else {
        std::snprintf(title, sizeof title, "%s (GamePad V%0.2f beta%d  rev %d)", caption.c_str(),
                      version, int{info.beta}, int{info.revision});
    }
    return title;
}

int CUpdateDlg::IdentifyDevice() {
    constexpr int kAttempts = 10;
    DiscardStaleReplies();
    SendCommand(nullptr, 0, 0, 0, CMD_GET_INFO, 0, false);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // A read that brings no report resends the frame and uses up an attempt, so ten time-outs
        // write 11 frames. A reply that is read but not accepted uses up an attempt without a
        // resend.
        if (m_hid.ReadReport(g_replyReport.data(), ReplyReport::kSize) != 0) {
            SendCommand(nullptr, 0, 0, 0, CMD_GET_INFO, 0, false);
            continue;
        }
        if (!IsAcceptedReply(CMD_GET_INFO)) {
            continue;
        }
        const DeviceInfo info = DecodeDeviceInfo(g_replyReport.data());
        m_dwProductId = info.productId;
        m_lastDeviceInfo = info;
        m_bIdentified = true;
        g_dwDeviceVersion = info.version;
        m_view.SetTitle(FormatDeviceTitle(LoadText(kTextCaption), info));
        return 1;
    }
    return 0;
}

void CUpdateDlg::OpenAndIdentify() {
    if (m_hid.OpenDevice() == 1 && g_bUpdateModeDevice == 1) {
        // The result is not used; a silent gamepad leaves the title and the stored identity as
        // they were.
        IdentifyDevice();
    }
}
