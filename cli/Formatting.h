#pragma once

#include <cstdint>
#include <string>

// "1.23", or "1.23 beta2" when the beta number is not 0.
std::string VersionText(uint32_t version, uint32_t beta);
// "0x1a5c".
std::string ProductText(uint32_t productId);
