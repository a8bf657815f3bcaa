/*
 * Carries out the loop's platform part on Windows: an auto-reset event is the wake-up source, and
 * each round waits on it and the watched handles through WaitForMultipleObjects. The list holds at
 * most MAXIMUM_WAIT_OBJECTS handles, the wake event included, so watches past that count, in map
 * order, are not waited on in that round.
 */
#include "app/EventLoop.h"
#include "common/WindowsApi.h"

struct CEventLoop::CPlatform {
    HANDLE wake = nullptr;
    std::vector<HANDLE> handles;  // reused by every round
};

CEventLoop::CEventLoop()
    : m_platform(std::make_unique<CPlatform>()), m_loopThread(std::this_thread::get_id()) {
    // Auto-reset and unsignalled at first: the wait that returns on it also resets it, so nothing
    // needs draining, and several SetEvent calls before a wait make one wake-up.
    m_platform->wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

CEventLoop::~CEventLoop() {
    if (m_platform->wake != nullptr) {
        ::CloseHandle(m_platform->wake);
    }
}

void CEventLoop::Wake() {
    ::SetEvent(m_platform->wake);
}

void CEventLoop::WaitAndDispatch(int timeoutMs) {
    std::vector<HANDLE> handles = std::move(m_platform->handles);
    handles.clear();
    handles.push_back(m_platform->wake);
    for (const auto& [native, callback] : m_watches) {
        if (handles.size() == MAXIMUM_WAIT_OBJECTS) {
            break;
        }
        handles.push_back(reinterpret_cast<HANDLE>(native));
    }
    // Run passes -1, which becomes INFINITE.
    const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    const DWORD result =
        ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, wait);
    // One round reports the first handle that fired; the others fire again in the next round.
    if (result > WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + handles.size()) {
        // Only indices from 1 up get here: the wake event needs no callback, and WAIT_TIMEOUT and
        // WAIT_FAILED lie outside this range.
        Dispatch(reinterpret_cast<intptr_t>(handles[result - WAIT_OBJECT_0]));
    }
    m_platform->handles = std::move(handles);
}
