#include "device/hidapi/InterfaceList.h"

#include <hidapi.h>

std::vector<CHidInterfaceInfo> InterfacesOf(const hid_device_info* list) {
    std::vector<CHidInterfaceInfo> found;
    for (const hid_device_info* info = list; info != nullptr; info = info->next) {
        if (info->path != nullptr) {
            CHidInterfaceInfo entry;
            entry.path = info->path;
            entry.vendorId = info->vendor_id;
            entry.productId = info->product_id;
            found.push_back(std::move(entry));
        }
    }
    return found;
}
