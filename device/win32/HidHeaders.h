#pragma once

// The Windows HID headers as every file of this backend includes them.
#include "common/WindowsApi.h"

#include <setupapi.h>

// mingw's hidsdi.h (which brings hidusage.h and hidpi.h) declares the HidD_ functions without
// C linkage.
extern "C" {
#include <hidsdi.h>
}
