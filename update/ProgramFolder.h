#pragma once

#include <string>

// The folder of the running program's executable, without a trailing slash; empty when the
// path cannot be learnt or holds no slash.
std::string GetProgramFolder();
