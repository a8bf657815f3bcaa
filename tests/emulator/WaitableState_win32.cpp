/*
 * Waits on the handle with zero timeout; fired only if already signalled.
 */
#include "WaitableState.h"
#include "common/WindowsApi.h"

bool IsFired(const CWaitable& waitable) {
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(waitable.native), 0) == WAIT_OBJECT_0;
}
