#pragma once

#include <string>

// How Linux picks the chooser's start folder, for the given program folder, home folder
// ($HOME) and configuration folder ($XDG_CONFIG_HOME; empty means `home`/.config). The
// download folder is XDG_DOWNLOAD_DIR from user-dirs.dirs in the configuration folder, used
// only when it exists. Empty when no candidate exists.
std::string ChooseStartFolder(const std::string& programFolder, const std::string& home,
                              const std::string& configHome);

// XDG_DOWNLOAD_DIR as written in the user-dirs.dirs file at `path`, with a leading $HOME
// replaced by `home`; empty when the file or the entry is missing or malformed.
std::string ReadDownloadFolder(const std::string& path, const std::string& home);
