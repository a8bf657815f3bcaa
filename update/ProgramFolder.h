#pragma once

#include <string>

// The folder of the running program's executable, without a trailing slash; empty when the
// path cannot be learnt or holds no slash.
std::string GetProgramFolder();

// The folder the firmware chooser opens in. Run from its build or an unpacked folder, which the
// user may write to, the program keeps its packages beside it: its own folder. Installed under a
// system prefix, its folder holds no packages: the user's download folder, else the home folder.
std::string GetChooserStartFolder();

// The same choice for the given program folder, home folder ($HOME) and configuration folder
// ($XDG_CONFIG_HOME; empty means `home`/.config). The download folder is XDG_DOWNLOAD_DIR from
// user-dirs.dirs in the configuration folder, used only when it exists. Empty when no candidate
// exists.
std::string ChooseStartFolder(const std::string& programFolder, const std::string& home,
                              const std::string& configHome);

// XDG_DOWNLOAD_DIR as written in the user-dirs.dirs file at `path`, with a leading $HOME
// replaced by `home`; empty when the file or the entry is missing or malformed.
std::string ReadDownloadFolder(const std::string& path, const std::string& home);
