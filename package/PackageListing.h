#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/FirmwarePackage.h"
#include "package/PackageFile.h"

// Every record of a package, for showing what is inside before anything is written.
struct CPackageRecord {
    int64_t offset = 0;
    FirmwareHeader header;
    bool imageInsideFile = false;
    EImageProblem imageProblem = EImageProblem::None;  // JudgeImage's verdict on the record
};

struct CPackageListing {
    int64_t fileLength = -1;
    std::vector<CPackageRecord> records;
    // Empty for a well-formed package: readable, not empty, under 2 GiB, records of complete
    // headers with non-empty images that end exactly at the end of the file.
    std::string problem;
    // Bytes of zeros that follow the last record up to the end of the file (padding that some
    // tools add, not a record); 0 when there are none. The problem is empty for them: the
    // front ends word them.
    int64_t paddingLength = 0;
};

// Every record of the package, as NextRecordOffset walks them: kMaxPackageRecords at most (a
// problem says when there are more), so that what is kept and listed stays small whatever the
// file holds.
CPackageListing ListFirmwareRecords(const std::string& path);

// False when no record holds its whole image inside the file: whatever the file is (empty,
// random bytes, too large), it is no firmware package.
bool HoldsWholeRecord(const CPackageListing& listing);

// The one judgement of whether a file is a firmware package at all (and not a library, a text
// or random bytes): its first header is complete and names a supported model, or its records,
// whatever models they are for, fill the file exactly (a package for other models). A package
// that passes may still be damaged (cut short, an empty image); one that fails is no package.
bool IsFirmwarePackage(const CPackageListing& listing);

// The models the package's records are for, each once, in the order of the records; with
// `wholeOnly`, those whose image can be sent.
std::vector<uint32_t> ModelsServed(const CPackageListing& listing, bool wholeOnly);

// True when some record's image can be sent (to the model it is for).
bool HasUsableRecord(const CPackageListing& listing);
// The first record whose image cannot be sent, or null.
const CPackageRecord* FirstUnusableRecord(const CPackageListing& listing);

// Why a package could not be opened, in words for the user ("Permission denied", ...).
std::string DescribeOpenError(EPackageOpenError error);
// Why `file` could not be opened: in the system's own words where the system refused it
// ("The system cannot find the file specified" on Windows), else as DescribeOpenError says.
std::string DescribeOpenError(const CPackageFile& file);
