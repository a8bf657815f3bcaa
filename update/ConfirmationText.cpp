/*
 * Builds the confirmation text for a firmware update from one of four catalogue formats, chosen by
 * which versions are betas.
 */
#include "update/ConfirmationText.h"

#include <cstdio>

#include "update/TextTable.h"

std::string FormatConfirmationText(const std::string& newFirmware, const std::string& andCurrentIs,
                                   uint32_t newVersion, uint32_t newBeta, uint32_t currentVersion,
                                   uint32_t currentBeta) {
    const char* lead = newFirmware.c_str();
    const char* middle = andCurrentIs.c_str();
    // Versions are held in hundredths: 123 becomes 1.23 before the format shows it.
    const double newShown = newVersion / 100.0;
    const double currentShown = currentVersion / 100.0;
    const int nb = static_cast<int>(newBeta);
    const int cb = static_cast<int>(currentBeta);
    // The formats come from the catalogue, whose check keeps their conversions as they are.
    char text[512];
    // A zero beta number is left out of the text; each format takes its arguments in the order
    // lead, new version, its beta, middle, current version, its beta.
    if (newBeta != 0 && currentBeta != 0) {
        std::snprintf(text, sizeof text, LoadText(kTextConfirmFormatBothBeta).c_str(), lead,
                      newShown, nb, middle, currentShown, cb);
    } else if (newBeta != 0) {
        std::snprintf(text, sizeof text, LoadText(kTextConfirmFormatNewBeta).c_str(), lead,
                      newShown, nb, middle, currentShown);
    } else if (currentBeta != 0) {
        std::snprintf(text, sizeof text, LoadText(kTextConfirmFormatCurrentBeta).c_str(), lead,
                      newShown, middle, currentShown, cb);
    } else {
        std::snprintf(text, sizeof text, LoadText(kTextConfirmFormat).c_str(), lead, newShown,
                      middle, currentShown);
    }
    // A longer result is truncated by snprintf to 511 characters.
    return text;
}
