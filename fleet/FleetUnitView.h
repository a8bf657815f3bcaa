#pragma once

#include <string>

#include "fleet/FleetObserver.h"
#include "fleet/OwnerThread.h"
#include "package/FirmwarePackage.h"
#include "protocol/DeviceInfo.h"
#include "update/ProgressModel.h"
#include "update/UpdateView.h"

class CGamepadSession;

// How the confirmation that a fleet's run asks is answered.
enum class EConfirmPolicy {
    AsListed,    // yes for the gamepad as the user saw it listed (same model and version)
    AnyVersion,  // yes (the run refuses itself what its request does not allow)
};

// The view of one gamepad of a fleet: no window, the package as the chooser's answer, the
// confirmation that the user gave for every gamepad at the start (which holds only for the
// gamepad as it was listed then), and the run's progress and messages carried over to the
// owner's thread as the observer's events. Calls that would show what is shown already make
// no trip there.
class CFleetUnitView : public CUpdateView {
public:
    CFleetUnitView(COwnerThread& owner, CFleetObserver& observer, CFleetUnit& unit)
        : m_owner(owner), m_observer(observer), m_unit(unit) {}

    // The package, the session whose identification the confirmation is checked against, and
    // what that identification showed when the user confirmed.
    void Prepare(const std::string& package, const CGamepadSession& session,
                 const DeviceInfo& confirmed, EConfirmPolicy policy);

    // True when the gamepad answered otherwise than when the user confirmed (no update then).
    bool ChangedSinceConfirmed() const { return m_bChanged; }
    CProgressModel& Progress() { return m_progress; }

    void SetTitle(const std::string&) override {}
    void EnableUpdateButton(bool) override {}
    void SetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) override;
    void ShowSuccessLabel(bool) override {}
    void ShowBusy(bool busy) override;
    void ShowNotice(const std::string&) override {}
    EMessageBoxAnswer MessageBox(const std::string& text, const std::string& caption,
                                 EMessageBoxButtons buttons) override;
    void DismissMessageBox() override {}
    std::optional<std::string> ChooseFile(const std::string&, const std::string&,
                                          const std::string&) override;
    void DebugOutput(const std::string& text) override;
    bool WantsDebugOutput() const override { return m_observer.WantsDebugOutput(); }
    void RunOnWindowThread(const std::function<void()>& task) override { m_owner.Invoke(task); }
    void CloseWindow() override {}
    void WatchDeviceEvents(CHotplugMonitor&) override {}
    void ForgetDeviceEvents(CHotplugMonitor&) override {}

private:
    EMessageBoxAnswer Answer();

    COwnerThread& m_owner;
    CFleetObserver& m_observer;
    CFleetUnit& m_unit;
    CProgressModel m_progress;
    std::string m_package;
    const CGamepadSession* m_session = nullptr;
    DeviceInfo m_confirmed;
    EConfirmPolicy m_policy = EConfirmPolicy::AsListed;
    bool m_bChanged = false;
};
