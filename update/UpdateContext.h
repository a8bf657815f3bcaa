#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "package/FirmwarePackage.h"
#include "package/PackageFile.h"

// What a run knows of the image it sends; kept in the dialog between the stages of a run.
struct UpdateContext {
    static constexpr uint8_t PIECE_SIZE = 46;

    std::string packagePath;
    int32_t recordOffset = 0;
    FirmwareHeader header;
    uint32_t newVersion = 0;  // the header's version, then its version word once confirmed
    uint32_t imageSize = 0;
    uint32_t startAddress = 0;
    uint32_t progressCount = 0;  // image bytes acknowledged
    std::array<uint8_t, PIECE_SIZE> piece{};
    CPackageFile packageFile;

    // Zeroes what the dialog's initialisation clears; the path and the file stay.
    void Clear();
};
