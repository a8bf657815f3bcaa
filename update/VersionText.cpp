/*
 * Formats a version given in hundredths with two decimals, adding the beta number when nonzero.
 */
#include "update/VersionText.h"

#include <cstdio>

std::string VersionText(uint32_t version, uint32_t beta) {
    char text[48];
    if (beta == 0) {
        // For example, 123 becomes "1.23".
        std::snprintf(text, sizeof text, "%.2f", version / 100.0);
    } else {
        std::snprintf(text, sizeof text, "%.2f beta%u", version / 100.0, beta);
    }
    return text;
}
