/*
 * Wraps a SetupAPI list of present HID interfaces, which the constructor builds and the destructor
 * destroys. Enumeration and detail calls go straight to SetupAPI. IDs and serial come from opening
 * the interface path with no access rights, and the location comes from the devnode that a second
 * detail read returns.
 */
#include "device/win32/SetupApiInterfaceSet.h"

#include <memory>

#include "device/win32/ScopedHandle.h"
#include "device/win32/UsbPlace.h"

CSetupApiInterfaceSet::CSetupApiInterfaceSet() {
    ::HidD_GetHidGuid(&m_hidGuid);
    // On failure m_set stays INVALID_HANDLE_VALUE, so EnumInterface answers false and a walk ends
    // at once with nothing found.
    m_set =
        ::SetupDiGetClassDevsW(&m_hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
}

CSetupApiInterfaceSet::~CSetupApiInterfaceSet() {
    if (m_set != INVALID_HANDLE_VALUE) {
        ::SetupDiDestroyDeviceInfoList(m_set);
    }
}

bool CSetupApiInterfaceSet::EnumInterface(DWORD index, SP_DEVICE_INTERFACE_DATA& data) {
    return m_set != INVALID_HANDLE_VALUE &&
           ::SetupDiEnumDeviceInterfaces(m_set, nullptr, &m_hidGuid, index, &data) != FALSE;
}

bool CSetupApiInterfaceSet::GetDetail(SP_DEVICE_INTERFACE_DATA& data,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD size,
                                      DWORD* required) {
    return ::SetupDiGetDeviceInterfaceDetailW(m_set, &data, detail, size, required, nullptr) !=
           FALSE;
}

bool CSetupApiInterfaceSet::ReadIds(const wchar_t* path, uint16_t& vendorId, uint16_t& productId) {
    // CScopedHandle closes the handle on every return below.
    const CScopedHandle device(::CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
    if (!device.IsValid()) {
        return false;
    }
    HIDD_ATTRIBUTES attributes{};
    // HidD_GetAttributes needs Size set before the call.
    attributes.Size = sizeof(HIDD_ATTRIBUTES);
    if (!::HidD_GetAttributes(device.Get(), &attributes)) {
        return false;
    }
    vendorId = attributes.VendorID;
    productId = attributes.ProductID;
    return true;
}

void CSetupApiInterfaceSet::ReadPlace(SP_DEVICE_INTERFACE_DATA& data, const wchar_t* path,
                                      CHidInterfaceInfo& info) {
    // The serial is read first, so it is filled even when the devnode cannot be read below.
    info.serial = HidSerialOf(path);
    // The devnode comes with the detail, which is read again here with a buffer of its own.
    DWORD required = 0;
    ::SetupDiGetDeviceInterfaceDetailW(m_set, &data, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        return;
    }
    auto bytes = std::make_unique<uint8_t[]>(required);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(bytes.get());
    // cbSize is the size of the fixed record, not `required`.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(SP_DEVINFO_DATA);
    // The last argument receives the device's data, whose DevInst names the devnode that the
    // location is read from.
    if (::SetupDiGetDeviceInterfaceDetailW(m_set, &data, detail, required, nullptr, &device)) {
        info.location = UsbLocationOf(device.DevInst);
    }
}
