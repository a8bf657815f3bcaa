#include "update/GamepadSession.h"

CGamepadSession::CGamepadSession(CHidBackend& backend, const std::string& path, CUpdateView& view)
    : m_path(path), m_view(view), m_hid(backend) {
    m_hid.SkipNotificationRegistration();
    m_hid.RestrictToPath(path);
}

CGamepadSession::~CGamepadSession() {
    if (m_worker.joinable()) {
        m_run.RequestStop();
        m_worker.join();
    }
}

bool CGamepadSession::IdentifyOnLink() {
    DeviceInfo info;
    if (m_bootLoader.Identify(info) == 0) {
        return false;
    }
    m_info = info;
    m_productId = info.productId;
    m_deviceVersion = info.version;
    m_bIdentified = true;
    return true;
}

bool CGamepadSession::Identify() {
    const bool identified = m_hid.FindDevice() == 1 && m_hid.OpenDevice() == 1 && IdentifyOnLink();
    m_hid.CloseDevice();  // an idle session holds no claim
    return identified;
}

bool CGamepadSession::Start() {
    Wait();  // the last run's worker has ended; its thread may still be returning
    m_outcome = ERunOutcome::None;
    if (m_hid.FindDevice() == 0 || m_hid.OpenDevice(EHidAccess::Exclusive) == 0) {
        if (m_hid.LastOpenError() == EHidOpenError::Busy) {
            m_outcome = ERunOutcome::GamepadBusy;
        }
        return false;
    }
    m_run.ClearStopRequest();
    m_bRunning = true;
    m_worker = std::thread([this] { Work(); });
    return true;
}

void CGamepadSession::Work() {
    // The run asks again who the gamepad is: what it updates follows that answer alone.
    m_outcome = m_run.Run([this] { return IdentifyOnLink(); });
    m_hid.CloseDevice();  // lets go of the claim
    m_bRunning = false;
}

void CGamepadSession::Wait() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
}
