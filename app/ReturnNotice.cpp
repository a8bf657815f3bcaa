#include "app/UpdateDlg.h"
#include "update/OutcomeText.h"
#include "update/TextTable.h"
#include "update/VersionText.h"

namespace {

// As long as the command line waits by default: a gamepad seen at the same place later is
// more likely to have been plugged in again than to be back from this restart.
constexpr std::chrono::seconds kReturnWait{15};

}  // namespace

void CUpdateDlg::AwaitReturn() {
    m_bReturnAwaited = true;
    m_returnFrom = m_transferTo;
    m_returnImage = m_context.header;
    m_returnDeadline = std::chrono::steady_clock::now() + kReturnWait;
    m_lastReturn = CReturnCheck();
}

bool CUpdateDlg::AwaitsReturn() const {
    return m_bReturnAwaited && std::chrono::steady_clock::now() <= m_returnDeadline;
}

void CUpdateDlg::CheckReturn(const DeviceInfo& info) {
    if (!m_bReturnAwaited || !IsSameGamepad(m_returnFrom, m_hid.DeviceIdentity())) {
        return;
    }
    m_bReturnAwaited = false;
    if (std::chrono::steady_clock::now() > m_returnDeadline) {
        return;
    }
    m_lastReturn = JudgeReturn(info, m_returnImage);
    if (m_recorder != nullptr) {
        m_recorder->RecordVerified(info);
    }
    if (m_lastReturn.result != EReturn::OtherVersion) {
        return;
    }
    // The image did not take: the window no longer says that the firmware was upgraded.
    m_view.ShowSuccessLabel(false);
    std::string text = LoadText(kTextOtherVersionAfterRestart);
    text = WithPlaceholder(text, "reported",
                           VersionText(m_lastReturn.versionReported, m_lastReturn.betaReported));
    m_returnNotice =
        WithPlaceholder(text, "sent", VersionText(m_returnImage.version, m_returnImage.beta));
    ShowSearchNotice();
}
