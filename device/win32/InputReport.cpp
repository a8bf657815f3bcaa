/*
 * Drops the leading zero that Windows puts before reports of unnumbered devices and keeps a
 * nonzero ID, so 00 AA BB gives AA BB.
 */
#include "device/win32/InputReport.h"

#include <algorithm>
#include <cstring>

size_t CopyInputReport(const uint8_t* report, size_t received, uint8_t* buffer, size_t capacity) {
    if (received == 0) {
        return 0;
    }
    const size_t skipped = report[0] == 0 ? 1 : 0;
    const size_t copied = std::min(capacity, received - skipped);
    std::memcpy(buffer, report + skipped, copied);
    return copied;
}
