#pragma once

#include <string>

#include "ConsoleOutput.h"
#include "MultiProgress.h"
#include "app/LoopView.h"
#include "package/FirmwarePackage.h"
#include "protocol/DeviceInfo.h"

class CGamepadSession;

// True when `image` is a later firmware than the gamepad's: a higher version, or at the same
// version the release after a beta, or a later beta.
bool IsNewerImage(const FirmwareHeader& image, const DeviceInfo& gamepad);

// How the confirmation that a session's run asks is answered.
enum class EConfirmPolicy {
    AsListed,    // yes for the gamepad as the user saw it listed (same model and version)
    NewerOnly,   // yes when the package's image is newer than what the gamepad has
    AnyVersion,  // yes
};

// What one gamepad's session shows when several are updated at once: its line of progress,
// the package named on the command line as the chooser's answer, and the confirmation that
// the user gave for all of them at the start, which holds only for the gamepad as it was
// listed then (the same model and version).
class CGamepadLineView : public CLoopView {
public:
    CGamepadLineView(CEventLoop& loop, const CConsoleOutput& output, CMultiProgress& progress,
                     size_t line, std::string device);

    // The package, the session whose identification the confirmation is checked against, and
    // what that identification showed when the user confirmed.
    void Prepare(const std::string& package, const CGamepadSession& session,
                 const DeviceInfo& confirmed, EConfirmPolicy policy = EConfirmPolicy::AsListed);

    // The text of the last message box the run showed.
    const std::string& LastBoxText() const { return m_lastBoxText; }
    // True when the gamepad answered otherwise than when the user confirmed (no update then).
    bool ChangedSinceConfirmed() const { return m_bChanged; }
    // True when the policy NewerOnly said no: the gamepad has this image or a newer one.
    bool NotNewer() const { return m_bNotNewer; }

protected:
    void OnSetTitle(const std::string&) override {}
    void OnEnableUpdateButton(bool) override {}
    void OnSetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) override;
    void OnShowSuccessLabel(bool) override {}
    void OnShowNotice(const std::string&) override {}
    void OnShowBusy(bool busy) override;
    EMessageBoxAnswer OnMessageBox(const std::string& text, const std::string& caption,
                                   EMessageBoxButtons buttons) override;
    std::optional<std::string> OnChooseFile(const std::string&, const std::string&,
                                            const std::string&) override;
    bool WantsDebugOutput() const override { return m_bDebugOutput; }
    void OnDebugOutput(const std::string& text) override;

private:
    const CConsoleOutput& m_output;
    CMultiProgress& m_progress;
    size_t m_line;
    std::string m_device;
    std::string m_package;
    const CGamepadSession* m_session = nullptr;
    DeviceInfo m_confirmed;
    std::string m_lastBoxText;
    EConfirmPolicy m_policy = EConfirmPolicy::AsListed;
    bool m_bChanged = false;
    bool m_bNotNewer = false;
    const bool m_bDebugOutput;
};
