/*
 * Gives one test a bus folder of its own, made unique by mkdtemp under /tmp and removed
 * recursively when the object goes, with removal errors ignored. Copying is deleted, so only one
 * object ever removes the folder.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

// A fresh bus directory for one test, removed with everything in it afterwards.
class CTempBus {
public:
    CTempBus() {
        char path[] = "/tmp/kestrix-bus-XXXXXX";
        if (::mkdtemp(path) == nullptr) {
            ADD_FAILURE() << "cannot create a temporary bus directory";
        } else {
            m_path = path;
        }
    }
    ~CTempBus() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CTempBus(const CTempBus&) = delete;
    CTempBus& operator=(const CTempBus&) = delete;

    const std::string& Path() const { return m_path; }
    std::string PathOf(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
