#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// "1.23", or "1.23 beta2" when the beta number is not 0.
std::string VersionText(uint32_t version, uint32_t beta);
// "30 seconds", "1 second", "2.5 seconds".
std::string SecondsText(double seconds);
// "0x1a5c".
std::string ProductText(uint32_t productId);
// A name (a file, a device path) as a terminal may show it: control characters and bytes
// that are not UTF-8 become \xNN, so that a name cannot move the cursor or garble the line.
std::string Printable(std::string_view name);
// The length of the well-formed UTF-8 sequence at `at` (1 to 4), or 0 when none starts there.
size_t Utf8SequenceLength(std::string_view text, size_t at);
