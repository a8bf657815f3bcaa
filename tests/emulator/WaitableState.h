#pragma once

#include "device/HidBackend.h"

// Whether an event loop waiting on `waitable` would wake now, without waiting.
bool IsFired(const CWaitable& waitable);
