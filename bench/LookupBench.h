#pragma once

#include <cstdint>
#include <string>

#include "bench/Figures.h"

// Times FindFirmwareRecord on a package of nine records, one per supported gamepad, that
// together take `packageBytes`, looking for the last one: `runs` runs of `lookups` lookups
// each, a sample per run in microseconds per lookup. Empty samples and a reason on failure
// (a lookup that does not find the record where it is).
CSamples TimeLookup(uint64_t packageBytes, int runs, int lookups, std::string& failure);
