#pragma once

#include <string>

#include "bench/Figures.h"

// Times OpenAndIdentify on the window thread against an answering emulated gamepad, `count`
// times; the gamepad runs on the USB frame model when `frameClock`. Each identification must
// put the gamepad's version in the title. Empty samples and a reason on failure.
CSamples TimeIdentification(int count, bool frameClock, std::string& failure);
