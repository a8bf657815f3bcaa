#include "common/PreciseTimer.h"

// POSIX sleeps and poll time-outs are already precise to well under a millisecond.
CPreciseTimerScope::CPreciseTimerScope() : m_bActive(true) {}

CPreciseTimerScope::~CPreciseTimerScope() = default;
