#include "common/PreciseTimer.h"

#include "common/WindowsApi.h"

#include <timeapi.h>

namespace {
constexpr UINT kPeriodMs = 1;
}  // namespace

CPreciseTimerScope::CPreciseTimerScope()
    : m_bActive(::timeBeginPeriod(kPeriodMs) == TIMERR_NOERROR) {}

CPreciseTimerScope::~CPreciseTimerScope() {
    // Each successful timeBeginPeriod must be matched by exactly one timeEndPeriod.
    if (m_bActive) {
        ::timeEndPeriod(kPeriodMs);
    }
}
