/*
 * Forwards writes and timed reads to the owned hidapi handle, closes it on destruction, and
 * reports any negative hidapi result as -1.
 */
#include "device/hidapi/HidapiDevice.h"

#include <hidapi.h>

#include <algorithm>
#include <climits>

CHidapiDevice::~CHidapiDevice() {
    hid_close(m_handle);
}

int CHidapiDevice::Write(const uint8_t* data, size_t length) {
    const int written = hid_write(m_handle, data, length);
    return written < 0 ? -1 : written;
}

int CHidapiDevice::Read(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) {
    // Clamped so that a timeout such as 0xFFFFFFFF does not turn negative in the cast to int.
    const int milliseconds = static_cast<int>(std::min<uint32_t>(timeoutMs, INT_MAX));
    const int received = hid_read_timeout(m_handle, buffer, capacity, milliseconds);
    return received < 0 ? -1 : received;
}
