/*
 * Turns hidapi's linked enumeration list into interface records and converts hidapi's wide serial
 * text to UTF-8. InterfacesOf walks the list once and passes each serial through Utf8Of. The
 * optional lookups in the place are called for each entry, by its path.
 */
#include "device/hidapi/InterfaceList.h"

#include <hidapi.h>

std::string Utf8Of(const wchar_t* text) {
    std::string utf8;
    for (; text != nullptr && *text != L'\0'; ++text) {
        auto code = static_cast<uint32_t>(*text);
        // Values beyond Unicode and lone surrogate halves become U+FFFD, so the output stays valid
        // UTF-8.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

std::vector<CHidInterfaceInfo> InterfacesOf(const hid_device_info* list,
                                            const CInterfacePlace& place) {
    std::vector<CHidInterfaceInfo> found;
    for (const hid_device_info* entry = list; entry != nullptr; entry = entry->next) {
        if (entry->path == nullptr) {
            continue;
        }
        CHidInterfaceInfo info;
        info.path = entry->path;
        info.vendorId = entry->vendor_id;
        info.productId = entry->product_id;
        info.serial = Utf8Of(entry->serial_number);
        // The place's serial lookup runs only when hidapi's serial is empty and a lookup is set. A
        // null serial_number also converts to empty.
        if (info.serial.empty() && place.serial) {
            info.serial = place.serial(info.path);
        }
        if (place.location) {
            info.location = place.location(info.path);
        }
        found.push_back(std::move(info));
    }
    return found;
}
