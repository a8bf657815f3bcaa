/*
 * Adapts a gamepad run's view calls to the fleet. Prepare has to come before the run starts, since
 * MessageBox answers from the stored policy, session and confirmed identification, and ChooseFile
 * answers with the stored package. Progress, busy state, messages and debug lines travel to the
 * owner's thread through Invoke and become observer events there.
 */
#include "fleet/FleetUnitView.h"

#include "fleet/FleetUnit.h"
#include "update/GamepadSession.h"

void CFleetUnitView::Prepare(const std::string& package, const CGamepadSession& session,
                             const DeviceInfo& confirmed, EConfirmPolicy policy) {
    m_policy = policy;
    m_package = package;
    m_session = &session;
    m_confirmed = confirmed;
}

std::optional<std::string> CFleetUnitView::ChooseFile(const std::string&, const std::string&,
                                                      const std::string&) {
    // An empty package answers as a cancelled chooser would.
    return m_package.empty() ? std::nullopt : std::optional<std::string>(m_package);
}

void CFleetUnitView::SetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) {
    // True when the model shows this already, so nothing goes to the owner.
    if (m_progress.ShowsProgress(position, bytesTotal)) {
        return;
    }
    // Two pointers captured: the task fits std::function's own storage and allocates nothing.
    const struct {
        int position;
        uint32_t done;
        uint32_t total;
    } progress{position, bytesDone, bytesTotal};
    // The task reaches progress on this call's stack by reference, so this relies on Invoke
    // running the task before it returns; MessageBox and DebugOutput rely on the same for text.
    m_owner.Invoke([this, &progress] {
        m_progress.ShowProgress(progress.position, progress.done, progress.total);
        // A zero total still reaches the model but sends the observer no progress.
        if (progress.total > 0) {
            m_observer.OnProgress(m_unit, progress.position, progress.done, progress.total);
        }
    });
}

void CFleetUnitView::ShowBusy(bool busy) {
    m_owner.Invoke([this, busy] {
        // Erase is told only when the model's ShowBusy returns true while busy is on; turning busy
        // off sends nothing.
        if (m_progress.ShowBusy(busy) && busy) {
            m_observer.OnStep(m_unit, EUpdateStep::Erase);
        }
    });
}

// The run asks its confirmation after it has identified the gamepad again, on its worker: the
// user's answer holds for the gamepad as it was listed, not for one that changed or took its
// place.
EMessageBoxAnswer CFleetUnitView::Answer() {
    const DeviceInfo& now = m_session->Info();
    switch (m_policy) {
        case EConfirmPolicy::AsListed:
            // Same model with a different version, or a different model, gives Cancel, and
            // m_bChanged lets the fleet report the gamepad as Changed.
            m_bChanged =
                now.productId != m_confirmed.productId || now.version != m_confirmed.version;
            return m_bChanged ? EMessageBoxAnswer::Cancel : EMessageBoxAnswer::Ok;
        case EConfirmPolicy::AnyVersion:
            break;
    }
    return EMessageBoxAnswer::Ok;
}

EMessageBoxAnswer CFleetUnitView::MessageBox(const std::string& text, const std::string&,
                                             EMessageBoxButtons buttons) {
    // A box with more than an Ok button is the run's confirmation, answered here on the worker
    // without a trip to the owner.
    if (buttons != EMessageBoxButtons::Ok) {
        return Answer();
    }
    m_owner.Invoke([this, &text] {
        m_unit.lastMessage = text;
        m_observer.OnMessage(m_unit, m_unit.lastMessage);
    });
    return EMessageBoxAnswer::Ok;
}

void CFleetUnitView::DebugOutput(const std::string& text) {
    if (m_observer.WantsDebugOutput()) {
        m_owner.Invoke([this, &text] { m_observer.OnDebugOutput(m_unit, text); });
    }
}
