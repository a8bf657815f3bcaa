#pragma once

#include "device/win32/InterfaceWalk.h"

// The HID interfaces present now, as SetupAPI lists them. IDs are read through an open that
// asks for no access rights, which succeeds even on interfaces that the system holds
// exclusively (keyboards, mice).
class CSetupApiInterfaceSet : public CDeviceInterfaceSet {
public:
    CSetupApiInterfaceSet();
    ~CSetupApiInterfaceSet() override;
    CSetupApiInterfaceSet(const CSetupApiInterfaceSet&) = delete;
    CSetupApiInterfaceSet& operator=(const CSetupApiInterfaceSet&) = delete;

    bool EnumInterface(DWORD index, SP_DEVICE_INTERFACE_DATA& data) override;
    bool GetDetail(SP_DEVICE_INTERFACE_DATA& data, SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail,
                   DWORD size, DWORD* required) override;
    bool ReadIds(const wchar_t* path, uint16_t& vendorId, uint16_t& productId) override;
    void ReadPlace(SP_DEVICE_INTERFACE_DATA& data, const wchar_t* path,
                   CHidInterfaceInfo& info) override;

private:
    GUID m_hidGuid{};
    HDEVINFO m_set = INVALID_HANDLE_VALUE;
};
