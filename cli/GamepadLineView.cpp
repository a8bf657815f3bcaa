/*
 * Shows one gamepad's run on its own line of a shared multi-line progress display, and answers the
 * run's questions without asking the user. Prepare must be called before the run asks for
 * confirmation: it supplies the package that answers the file chooser, the session whose fresh
 * identification is checked, and the identification the user confirmed. The confirmation is then
 * granted or refused by the chosen policy, and the refusal reason is kept for the caller to read.
 * Plain notices are recorded and sent out as JSON message events instead of being shown.
 */
#include "GamepadLineView.h"

#include <cstdio>

#include "CliTexts.h"
#include "ConsoleView.h"
#include "Formatting.h"
#include "Json.h"
#include "update/GamepadSession.h"

CGamepadLineView::CGamepadLineView(CEventLoop& loop, const CConsoleOutput& output,
                                   CMultiProgress& progress, size_t line, std::string device)
    : CLoopView(loop),
      m_output(output),
      m_progress(progress),
      m_line(line),
      m_device(std::move(device)),
      m_bDebugOutput(DebugOutputWanted()) {
    // m_bDebugOutput is read only once, here, so WantsDebugOutput and OnDebugOutput agree for the
    // view's whole life.
    SkipUnchangedStates();
}

// Only the low 16 bits of the gamepad's version are compared with the image's version. At equal
// versions a release gamepad (beta 0) is never older. A beta gamepad is older than the release, or
// than a higher beta. For example, image 123 beta 0 against gamepad 123 beta 2 gives true; image
// 123 beta 1 against gamepad 123 beta 2 gives false.
bool IsNewerImage(const FirmwareHeader& image, const DeviceInfo& gamepad) {
    const uint32_t current = gamepad.version & 0xFFFF;
    if (image.version != current) {
        return image.version > current;
    }
    return gamepad.beta != 0 && (image.beta == 0 || image.beta > gamepad.beta);
}

void CGamepadLineView::Prepare(const std::string& package, const CGamepadSession& session,
                               const DeviceInfo& confirmed, EConfirmPolicy policy) {
    m_policy = policy;
    m_package = package;
    m_session = &session;
    m_confirmed = confirmed;
}

std::optional<std::string> CGamepadLineView::OnChooseFile(const std::string&, const std::string&,
                                                          const std::string&) {
    // With no package named, the chooser gets no answer (nullopt) rather than an empty path.
    return m_package.empty() ? std::nullopt : std::optional<std::string>(m_package);
}

void CGamepadLineView::OnSetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) {
    // Reports with a zero total are dropped, so the line keeps whatever it last showed.
    if (bytesTotal > 0) {
        m_progress.Update(m_line, position, bytesDone, bytesTotal);
    }
}

void CGamepadLineView::OnShowBusy(bool busy) {
    // Only the start of busy changes the line; its end is left for the next progress update to
    // overwrite.
    if (busy) {
        m_progress.SetState(m_line, "erasing its flash...", CliText(kCliStateErasing));
    }
}

// The run asks its confirmation after it has identified the gamepad again: the user's answer
// holds for the gamepad as it was listed, not for one that changed or took its place.
EMessageBoxAnswer CGamepadLineView::OnMessageBox(const std::string& text, const std::string&,
                                                 EMessageBoxButtons buttons) {
    // Any box with more than an Ok button is treated as the run's confirmation. m_session must
    // already be set by Prepare here. AsListed compares the full version word, beta excluded, so a
    // gamepad that was rewritten or swapped since listing is refused. The m_b flags record why it
    // was refused.
    if (buttons != EMessageBoxButtons::Ok) {
        const DeviceInfo& now = m_session->Info();
        switch (m_policy) {
            case EConfirmPolicy::AsListed:
                m_bChanged =
                    now.productId != m_confirmed.productId || now.version != m_confirmed.version;
                return m_bChanged ? EMessageBoxAnswer::Cancel : EMessageBoxAnswer::Ok;
            case EConfirmPolicy::NewerOnly:
                m_bNotNewer = !IsNewerImage(m_session->Context().header, now);
                return m_bNotNewer ? EMessageBoxAnswer::Cancel : EMessageBoxAnswer::Ok;
            case EConfirmPolicy::AnyVersion:
                break;
        }
        return EMessageBoxAnswer::Ok;
    }
    m_lastBoxText = Trimmed(text);
    m_output.JsonLine(CJsonObject()
                          .Add("event", "message")
                          .Add("device", m_device)
                          .Add("text", m_lastBoxText)
                          .Text());
    return EMessageBoxAnswer::Ok;
}

void CGamepadLineView::OnDebugOutput(const std::string& text) {
    if (!m_bDebugOutput) {
        return;
    }
    // Text that already ends in a newline is printed without adding a second one. Empty text still
    // prints the device prefix and a newline.
    const bool ended = !text.empty() && text.back() == '\n';
    std::fprintf(stderr, ended ? "%s: %s" : "%s: %s\n", m_device.c_str(), text.c_str());
    std::fflush(stderr);
}
