/*
 * Polls the descriptor without waiting and counts it fired only when readable.
 */
#include <poll.h>

#include "WaitableState.h"

bool IsFired(const CWaitable& waitable) {
    pollfd entry{static_cast<int>(waitable.native), POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}
