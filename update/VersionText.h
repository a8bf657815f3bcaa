#pragma once

#include <cstdint>
#include <string>

// A firmware version as every front end writes it: "1.23", or "1.23 beta2" when the beta
// number is not 0. `version` is in hundredths.
std::string VersionText(uint32_t version, uint32_t beta);
