#include "package/PackageListing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "package/PackageFile.h"

namespace {
std::string OpenProblem(const CPackageFile& file) {
    const std::string why = DescribeOpenError(file);
    return file.LastError() == EPackageOpenError::NotRegularFile ? why
                                                                 : "it cannot be opened: " + why;
}
}  // namespace

CPackageListing ListFirmwareRecords(const std::string& path) {
    CPackageListing listing;
    CPackageFile file;
    if (!file.Open(path)) {
        listing.problem = OpenProblem(file);
        return listing;
    }
    const int64_t length = listing.fileLength = file.GetLength();
    if (length <= 0) {
        listing.problem = "the file is empty";
        return listing;
    }
    if (length >= kMaxPackageLength) {
        listing.problem = "the file is 2 GiB or larger, more than a package can be";
        return listing;
    }
    int64_t offset = 0;
    while (offset < length) {
        uint8_t bytes[FirmwareHeader::kSize];
        const int64_t got = file.ReadAt(offset, bytes, sizeof bytes);
        if (got < 0) {
            listing.problem = std::string("reading failed: ") + std::strerror(errno);
            return listing;
        }
        if (got < FirmwareHeader::kSize) {
            listing.problem = "the last header is cut short at offset " + std::to_string(offset);
            return listing;
        }
        CPackageRecord record;
        record.offset = offset;
        record.header.Decode(bytes);
        const int64_t next = offset + FirmwareHeader::kSize + int64_t{record.header.imageSize};
        record.imageInsideFile = record.header.imageSize > 0 && next <= length;
        record.imageProblem = JudgeImage(offset, record.header, length);
        listing.records.push_back(record);
        if (record.header.imageSize == 0 && listing.problem.empty()) {
            listing.problem =
                "the record at offset " + std::to_string(offset) + " has an empty image";
        }
        if (listing.problem.empty() && (record.imageProblem == EImageProblem::AddressWraps ||
                                        record.imageProblem == EImageProblem::TooLarge)) {
            listing.problem = "the image of the record at offset " + std::to_string(offset) +
                              (record.imageProblem == EImageProblem::TooLarge
                                   ? " is larger than any gamepad can hold"
                                   : " passes the end of the 4 GiB address range");
        }
        if (next > length) {
            listing.problem = "the image of the record at offset " + std::to_string(offset) +
                              " runs past the end of the file";
            return listing;
        }
        offset = next;
    }
    return listing;
}

bool HoldsWholeRecord(const CPackageListing& listing) {
    return std::any_of(listing.records.begin(), listing.records.end(),
                       [](const CPackageRecord& record) { return record.imageInsideFile; });
}

bool IsFirmwarePackage(const CPackageListing& listing) {
    if (listing.records.empty() || listing.records.front().offset != 0) {
        return false;
    }
    // Bytes that chain into records of images ending exactly at the file's end are a package,
    // even when no record is for a model this updater knows: random bytes do not do that.
    return IsSupportedProduct(listing.records.front().header.productId) || listing.problem.empty();
}

std::vector<uint32_t> ModelsServed(const CPackageListing& listing, bool wholeOnly) {
    std::vector<uint32_t> models;
    for (const CPackageRecord& record : listing.records) {
        const uint32_t model = record.header.productId;
        if ((!wholeOnly || record.imageProblem == EImageProblem::None) &&
            std::find(models.begin(), models.end(), model) == models.end()) {
            models.push_back(model);
        }
    }
    return models;
}

bool HasUsableRecord(const CPackageListing& listing) {
    return std::any_of(listing.records.begin(), listing.records.end(), [](const CPackageRecord& r) {
        return r.imageProblem == EImageProblem::None;
    });
}

const CPackageRecord* FirstUnusableRecord(const CPackageListing& listing) {
    for (const CPackageRecord& record : listing.records) {
        if (record.imageProblem != EImageProblem::None) {
            return &record;
        }
    }
    return nullptr;
}

std::string DescribeOpenError(EPackageOpenError error) {
    switch (error) {
        case EPackageOpenError::NotFound:
            return "No such file or directory";
        case EPackageOpenError::AccessDenied:
            return "Permission denied";
        case EPackageOpenError::NotRegularFile:
            return "it is not a regular file but a folder, a pipe or a device";
        case EPackageOpenError::NameTooLong:
            return "its name (or the name of a folder on its path) is longer than the system "
                   "allows";
        case EPackageOpenError::None:
        case EPackageOpenError::Other:
            break;
    }
    return "it cannot be opened";
}

std::string DescribeOpenError(const CPackageFile& file) {
    const EPackageOpenError error = file.LastError();
    const std::string system = file.LastSystemErrorText();
    // A folder, or a name too long, is this program's judgement, not what the system said.
    if (system.empty() || error == EPackageOpenError::NotRegularFile ||
        error == EPackageOpenError::NameTooLong) {
        return DescribeOpenError(error);
    }
    return system;
}
