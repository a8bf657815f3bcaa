#include "app/UpdateDlg.h"
#include "update/TextTable.h"

namespace {
// Bits of deferred event types, replayed in this order once a run has ended.
constexpr uint32_t kDeferredRemoval = 1;
constexpr uint32_t kDeferredNodesChanged = 2;
constexpr uint32_t kDeferredArrival = 4;

uint32_t DeferralBit(uint32_t eventType) {
    switch (eventType) {
        case kDeviceRemoveComplete:
            return kDeferredRemoval;
        case kDevNodesChanged:
            return kDeferredNodesChanged;
        case kDeviceArrival:
            return kDeferredArrival;
        default:
            return 0;
    }
}
}  // namespace

int CUpdateDlg::OnDeviceChange(uint32_t eventType, uintptr_t /*eventData*/) {
    eventType &= 0xFFFF;
    const uint32_t bit = DeferralBit(eventType);
    if (bit == 0) {
        return 1;
    }
    // A run owns the device link until it ends: searching, reopening or identifying now would
    // overlap its exchanges. The event is handled when the run has ended.
    if (m_bRunActive) {
        m_deferredDeviceEvents |= bit;
        // The title must not name a gamepad that may have gone, whatever box is open: it names
        // one again once the run has ended and the one the window serves has been identified.
        if (eventType == kDeviceRemoveComplete) {
            m_bTitleStale = true;
            m_view.SetTitle(LoadText(kTextCaption));
        }
        return 1;
    }
    const bool found = m_hid.FindDevice() != 0;
    switch (eventType) {
        case kDevNodesChanged:
            m_view.EnableUpdateButton(found);
            if (!found) {
                m_bIdentified = false;
                ShowPlainTitle();
            }
            break;
        case kDeviceArrival:
            if (found) {
                m_view.EnableUpdateButton(true);
                OpenAndIdentify();
            } else if (m_hid.DeniedAtLastSearch()) {
                ShowPlainTitle();
            }
            break;
        case kDeviceRemoveComplete:
            if (!found) {
                m_bIdentified = false;
                m_bTitleStale = false;
                m_view.EnableUpdateButton(false);
                m_view.DebugOutput(LoadText(kTextCaption));
                ShowPlainTitle();
            } else {
                IdentifyRemaining();
            }
            break;
    }
    ShowSearchNotice();
    return 1;
}

void CUpdateDlg::IdentifyRemaining() {
    const bool titleNamesAnother =
        m_bIdentified && !IsSameGamepad(m_hid.DeviceIdentity(), m_identified);
    if (!titleNamesAnother && !m_bTitleStale) {
        return;  // the gamepad served is still there (or never answered); another one left
    }
    // Until it answers, the gamepad found is not the one the title named.
    m_bIdentified = false;
    ShowPlainTitle();
    OpenAndIdentify();
}

void CUpdateDlg::ReplayDeferredDeviceEvents() {
    const uint32_t deferred = m_deferredDeviceEvents;
    m_deferredDeviceEvents = 0;
    for (uint32_t eventType : {kDeviceRemoveComplete, kDevNodesChanged, kDeviceArrival}) {
        if (deferred & DeferralBit(eventType)) {
            OnDeviceChange(eventType, 0);
        }
    }
}
