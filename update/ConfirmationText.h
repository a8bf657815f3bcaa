#pragma once

#include <cstdint>
#include <string>

// The question shown before an update: "<newFirmware> 1.23 beta2 <andCurrentIs> 1.10\n", with
// each beta part present only when that beta number is non-zero.
std::string FormatConfirmationText(const std::string& newFirmware, const std::string& andCurrentIs,
                                   uint32_t newVersion, uint32_t newBeta, uint32_t currentVersion,
                                   uint32_t currentBeta);
