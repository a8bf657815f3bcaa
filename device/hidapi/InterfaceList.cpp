#include "device/hidapi/InterfaceList.h"

#include <hidapi.h>

std::vector<CHidInterfaceInfo> InterfacesOf(const hid_device_info* list) {
    std::vector<CHidInterfaceInfo> found;
    for (const hid_device_info* info = list; info != nullptr; info = info->next) {
        if (info->path != nullptr) {
            found.push_back({info->path, info->vendor_id, info->product_id});
        }
    }
    return found;
}
