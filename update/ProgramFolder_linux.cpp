/*
 * Picks the folder where the firmware chooser opens. The program's own folder wins when the user
 * may write to it. Otherwise it tries the XDG download folder read from user-dirs.dirs under the
 * config home, then the home folder, then the program folder if it exists, and finally returns
 * empty. GetChooserStartFolder gathers the executable path and environment values once and passes
 * them in.
 */
#include "update/ProgramFolder.h"
#include "update/XdgFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>

namespace {
// An empty path is rejected before stat. Because stat follows symlinks, a link to a folder counts
// as a folder.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An unset variable and an empty one both give an empty string.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string{} : std::string(value);
}

// The text between the double quotes of a user-dirs.dirs value, with backslash escapes undone;
// empty when the quotes are missing or unbalanced.
std::string Unquote(const std::string& value) {
    if (value.size() < 2 || value.front() != '"') {
        return {};
    }
    std::string text;
    for (size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            // A closing quote counts only as the last character, so "a"b gives an empty result.
            return i + 1 == value.size() ? text : std::string{};
        }
        // A backslash in the last place has nothing after it and is kept. The loop then ends
        // without a closing quote and returns empty.
        if (c == '\\' && i + 1 < value.size()) {
            text += value[++i];
        } else {
            text += c;
        }
    }
    return {};
}
}  // namespace

std::string GetProgramFolder() {
    std::array<char, 4096> path{};
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        return {};
    }
    const std::string full(path.data(), static_cast<size_t>(length));
    const size_t slash = full.rfind('/');
    return slash == std::string::npos ? std::string{} : full.substr(0, slash);
}

// Scans every line for the download key after leading blanks. A file that cannot be opened yields
// no lines and an empty result.
std::string ReadDownloadFolder(const std::string& path, const std::string& home) {
    std::ifstream file(path);
    const std::string key = "XDG_DOWNLOAD_DIR=";
    std::string line;
    std::string folder;
    // Like a shell reading the file, a later assignment wins.
    while (std::getline(file, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) {
            continue;
        }
        std::string value = line.substr(start + key.size());
        // On an all-blank value, find_last_not_of returns npos, and npos + 1 wraps to 0, so erase
        // clears the whole value.
        value.erase(value.find_last_not_of(" \t\r") + 1);
        const std::string text = Unquote(value);
        // The format allows only an absolute path or one that starts with $HOME.
        if (text == "$HOME") {
            folder = home;
        } else if (text.rfind("$HOME/", 0) == 0) {
            // substr(5) keeps the slash, so with home /home/u, "$HOME/Downloads" gives
            // /home/u/Downloads. An unknown home clears the folder.
            folder = home.empty() ? std::string{} : home + text.substr(5);
        } else if (!text.empty() && text.front() == '/') {
            folder = text;
        } else {
            // A relative or unreadable value clears an earlier assignment rather than leaving it
            // in place.
            folder.clear();
        }
    }
    // Trailing slashes are trimmed but a lone "/" is kept, so "/data//" becomes "/data".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string ChooseStartFolder(const std::string& programFolder, const std::string& home,
                              const std::string& configHome) {
    // access tests write permission with the process's real user and group ids. An empty program
    // folder skips the test.
    if (!programFolder.empty() && ::access(programFolder.c_str(), W_OK) == 0) {
        return programFolder;
    }
    // $XDG_CONFIG_HOME counts only when absolute, as the XDG base directories say.
    std::string config = home.empty() ? std::string{} : home + "/.config";
    if (!configHome.empty() && configHome.front() == '/') {
        config = configHome;
    }
    if (!config.empty()) {
        const std::string downloads = ReadDownloadFolder(config + "/user-dirs.dirs", home);
        // The download folder must exist as a folder, otherwise the home folder is tried next.
        if (IsFolder(downloads)) {
            return downloads;
        }
    }
    if (IsFolder(home)) {
        return home;
    }
    // As a last resort the program folder is returned even though it is not writable, and empty
    // when it is not a folder either.
    return IsFolder(programFolder) ? programFolder : std::string{};
}

std::string GetChooserStartFolder() {
    return ChooseStartFolder(GetProgramFolder(), Environment("HOME"),
                             Environment("XDG_CONFIG_HOME"));
}
