#include "device/win32/UsbPlace.h"

#include <cfgmgr32.h>
#include <initguid.h>
// initguid.h first: the property keys are then defined here, not only declared.
#include <devpkey.h>

#include <array>
#include <cstring>
#include <cwchar>

#include "common/WideText.h"
#include "device/win32/ScopedHandle.h"

namespace {

// A string property of a devnode; for a list of strings, its first one.
std::wstring TextProperty(DEVINST node, const DEVPROPKEY& key) {
    std::array<wchar_t, 512> buffer{};
    ULONG size = static_cast<ULONG>(sizeof(wchar_t) * (buffer.size() - 1));
    DEVPROPTYPE type = 0;
    if (::CM_Get_DevNode_PropertyW(node, &key, &type, reinterpret_cast<PBYTE>(buffer.data()), &size,
                                   0) != CR_SUCCESS) {
        return {};
    }
    if (type == DEVPROP_TYPE_GUID && size == sizeof(GUID)) {
        GUID guid;
        std::memcpy(&guid, buffer.data(), sizeof guid);
        std::array<wchar_t, 40> text{};
        std::swprintf(text.data(), text.size(),
                      L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
                      guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                      guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
        return text.data();
    }
    if (type != DEVPROP_TYPE_STRING && type != DEVPROP_TYPE_STRING_LIST) {
        return {};
    }
    return std::wstring(buffer.data());
}

// The USB device among `node` and its ancestors ("USB\VID_..&PID_..\..." without "&MI_", which
// marks one interface of a composite device); 0 when it hangs from no USB device.
DEVINST UsbDeviceOf(DEVINST node) {
    for (int depth = 0; depth < 8 && node != 0; ++depth) {
        std::array<wchar_t, MAX_DEVICE_ID_LEN> id{};
        if (::CM_Get_Device_IDW(node, id.data(), static_cast<ULONG>(id.size()), 0) == CR_SUCCESS) {
            const std::wstring text(id.data());
            if (text.rfind(L"USB\\", 0) == 0 && text.find(L"&MI_") == std::wstring::npos) {
                return node;
            }
        }
        DEVINST parent = 0;
        if (::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) {
            return 0;
        }
        node = parent;
    }
    return 0;
}

}  // namespace

std::string UsbLocationOf(DWORD hidNode) {
    const DEVINST usb = UsbDeviceOf(hidNode);
    if (usb != 0) {
        for (const DEVPROPKEY* key :
             {&DEVPKEY_Device_LocationPaths, &DEVPKEY_Device_LocationInfo}) {
            const std::wstring text = TextProperty(usb, *key);
            if (!text.empty()) {
                return WideToUtf8(text);
            }
        }
    }
    return WideToUtf8(TextProperty(usb != 0 ? usb : hidNode, DEVPKEY_Device_ContainerId));
}

std::string HidSerialOf(const wchar_t* path) {
    const CScopedHandle device(::CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
    // USB string descriptors hold at most 126 characters.
    std::array<wchar_t, 128> serial{};
    if (!device.IsValid() ||
        !::HidD_GetSerialNumberString(device.Get(), serial.data(),
                                      static_cast<ULONG>(sizeof(wchar_t) * (serial.size() - 1)))) {
        return {};
    }
    return WideToUtf8(serial.data());
}
