#pragma once

#include <string>

// A new, empty folder of this user's under the system's temporary folder, removed with all it
// holds when the object goes. For tests, the benchmark and the demo's private bus.
class CTempFolder {
public:
    // The folder's name starts with `prefix`; invalid (empty path) when none could be made.
    explicit CTempFolder(const std::string& prefix = "kestrix");
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    bool IsValid() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
