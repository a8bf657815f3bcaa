#pragma once

#include "device/HidBackend.h"

struct hid_device_;

// One interface opened through hidapi; owns the handle and closes it when destroyed.
class CHidapiDevice : public CHidDevice {
public:
    explicit CHidapiDevice(hid_device_* handle) : m_handle(handle) {}
    ~CHidapiDevice() override;
    CHidapiDevice(const CHidapiDevice&) = delete;
    CHidapiDevice& operator=(const CHidapiDevice&) = delete;

    int Write(const uint8_t* data, size_t length) override;
    int Read(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) override;

private:
    hid_device_* m_handle;
};
