/*
 * Returns strerror's text for the code, taken as an errno value.
 */
#include "common/SystemErrorText.h"

#include <cstring>

std::string SystemErrorText(unsigned long code) {
    return std::strerror(static_cast<int>(code));
}
