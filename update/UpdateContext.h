#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "package/FirmwarePackage.h"
#include "package/PackageDigest.h"
#include "package/PackageFile.h"
#include "package/PackageSignature.h"
#include "protocol/CommandFrame.h"
#include "update/ImageAge.h"

// What a run knows of the image it sends; kept in the dialog between the stages of a run.
struct UpdateContext {
    std::string packagePath;
    int32_t recordOffset = 0;
    FirmwareHeader header;
    uint32_t newVersion = 0;  // the header's version, then its version word once confirmed
    uint32_t imageSize = 0;
    uint32_t startAddress = 0;
    uint32_t progressCount = 0;  // image bytes acknowledged
    std::array<uint8_t, PIECE_SIZE> piece{};
    // Open from the lookup of the record until the image has been read; the header, the
    // confirmation and the image all come from this one open file.
    CPackageFile packageFile;
    int64_t packageLength = -1;  // as the lookup saw it
    int64_t packageStamp = -1;   // CPackageFile::ChangeStamp as the lookup saw it
    std::vector<uint8_t> image;  // the confirmed image, read whole once before the begin
    // The package's size and SHA-256, taken in the same pass over the open file as the image
    // when the run has a transfer observer (the history); not taken otherwise.
    CPackageDigest packageDigest;
    // When set (flash --again), the SHA-256 the package must have, checked in that same pass:
    // another package at the path is refused as changed, before anything is sent.
    std::string requiredSha256;
    EImageProblem imageProblem = EImageProblem::None;  // why the chosen image was refused
    bool packageCutAfterImage = false;  // the package is damaged after a usable image
    // How the image compares with the gamepad's firmware, and that firmware (packed as
    // identification reports it) when the image was judged.
    EImageAge imageAge = EImageAge::Newer;
    uint32_t judgedDeviceVersion = 0;
    CSignatureCheck signature;  // the package's signature, judged with its SHA-256
    std::string refusedBy;      // the policy's setting that refused the package, if it did
    std::string refusedWhere;   // where the policy is set

    int64_t packagePadding = 0;  // bytes of zeros after the package's last record

    // Zeroes what the dialog's initialisation clears; the path and the file stay.
    void Clear();
};
