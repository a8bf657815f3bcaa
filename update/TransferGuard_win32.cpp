#include "update/TransferGuard.h"

#include "common/WindowsApi.h"

// The execution state belongs to the thread that sets it: the transfer's own.
CTransferGuard::CTransferGuard(const std::string&, CUpdateView&) {
    m_bHeld = ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
}

CTransferGuard::~CTransferGuard() {
    if (m_bHeld) {
        ::SetThreadExecutionState(ES_CONTINUOUS);
    }
}
