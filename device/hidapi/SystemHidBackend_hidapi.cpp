/*
 * Supplies the hidapi backend as the system HID backend.
 */
#include "device/SystemHidBackend.h"

#include "device/hidapi/HidapiBackend.h"

std::unique_ptr<CHidBackend> MakeSystemHidBackend() {
    return std::make_unique<CHidapiBackend>();
}
