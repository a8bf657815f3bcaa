/*
 * Makes a randomly named, owner-only folder under the system's temporary folder and removes it
 * recursively on destruction.
 */
#include "common/TempFolder.h"

#include <filesystem>
#include <random>

namespace fs = std::filesystem;

CTempFolder::CTempFolder(const std::string& prefix) {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) {
        return;
    }
    std::random_device entropy;
    // create_directory answers false for a name that exists: another one is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / (prefix + "-" + std::to_string(entropy()));
        if (fs::create_directory(candidate, error)) {
            // A failure to set the permissions does not stop the folder from being used.
            fs::permissions(candidate, fs::perms::owner_all, error);
            m_path = candidate.generic_string();
            return;
        }
        // Up to 100 names are tried. Any error other than an existing name gives up and leaves the
        // path empty.
        if (error) {
            return;
        }
    }
}

CTempFolder::~CTempFolder() {
    std::error_code ignored;
    if (IsValid()) {
        fs::remove_all(m_path, ignored);
    }
}
