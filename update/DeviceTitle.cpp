/*
 * Builds a gamepad's window title from a caption and its identification. It picks the release or
 * the beta format from the text table and fills it with snprintf.
 */
#include "update/DeviceTitle.h"

#include <cstdio>

#include "update/TextTable.h"

std::string FormatDeviceTitle(const std::string& caption, const DeviceInfo& info) {
    // Only the low 16 bits hold the version in hundredths, so 123 becomes 1.23.
    const double version = (info.version & 0xFFFF) / 100.0;
    char title[256];
    if (info.beta == 0) {
        std::snprintf(title, sizeof title, LoadText(kTextTitleFormat).c_str(), caption.c_str(),
                      version, int{info.revision});
    } else {
        std::snprintf(title, sizeof title, LoadText(kTextTitleFormatBeta).c_str(), caption.c_str(),
                      version, int{info.beta}, int{info.revision});
    }
    return title;
}
