#pragma once

#include <string>

// The folder of the running program's executable, without a trailing separator; empty when
// the path cannot be learnt or holds no separator.
std::string GetProgramFolder();

// The folder the firmware chooser opens in. Run from its build or an unpacked folder, which the
// user may write to, the program keeps its packages beside it: its own folder. Installed where
// the user may not write, its folder holds no packages: the user's download folder, else the
// home folder. (ProgramFolder_linux.cpp, ProgramFolder_win32.cpp)
std::string GetChooserStartFolder();
