#include "device/SystemHidBackend.h"

#include "device/win32/SetupApiBackend.h"

// On Windows the system backend is the SetupAPI one.
std::unique_ptr<CHidBackend> MakeSystemHidBackend() {
    return std::make_unique<CSetupApiBackend>();
}
