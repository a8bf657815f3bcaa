#pragma once

#include <cstddef>
#include <cstdint>

// Copies an input report as Windows delivered it (`received` bytes, the report ID first) to
// `buffer` as hidapi delivers it: without the leading zero of a device that does not number
// its reports, with the ID of one that does. At most `capacity` bytes; answers how many.
size_t CopyInputReport(const uint8_t* report, size_t received, uint8_t* buffer, size_t capacity);
