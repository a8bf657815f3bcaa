/*
 * Walks a firmware package header by header into a CPackageListing, with a problem text saying why
 * it is not well formed. ListFirmwareRecords opens the file and checks its length. From offset 0
 * it reads a header, decodes it, lets AddRecord judge the image, and moves to NextRecordOffset's
 * answer. It stops at a negative offset, at the record cap, at a read error, at a cut-short header
 * or at zero padding up to the end. The other functions only read a finished listing: whether it
 * is a package, which models it serves and which records can be sent. DescribeOpenError puts a
 * failed CPackageFile's reason into words.
 */
#include "package/PackageListing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "package/PackageFile.h"

namespace {
// A non-regular file's description reads as a whole reason. Other reasons get a prefix, for
// example "it cannot be opened: Permission denied".
std::string OpenProblem(const CPackageFile& file) {
    const std::string why = DescribeOpenError(file);
    return file.LastError() == EPackageOpenError::NotRegularFile ? why
                                                                 : "it cannot be opened: " + why;
}

std::string ReadFailure() {
    return std::string("reading failed: ") + std::strerror(errno);
}

// True when every byte from `offset` to the end of the file is 0; read in pieces, so that the
// memory needed does not grow with the file. A read error answers true with the problem.
bool IsZeroFrom(const CPackageFile& file, int64_t offset, int64_t length, std::string& problem) {
    // A 16 KiB piece on the stack, reused for every read.
    uint8_t piece[16 * 1024];
    while (offset < length) {
        const int64_t got = file.ReadAt(offset, piece, sizeof piece);
        // A zero count (the end reached early) answers false with an empty problem. An error
        // answers true with the problem set, and the caller tells the two apart by the problem.
        if (got <= 0) {
            problem = got < 0 ? ReadFailure() : std::string();
            return got < 0;
        }
        if (std::any_of(piece, piece + got, [](uint8_t byte) { return byte != 0; })) {
            return false;
        }
        offset += got;
    }
    return true;
}

// Adds the record and says what is wrong with it, if anything is, in the listing's problem.
void AddRecord(CPackageListing& listing, CPackageRecord& record) {
    const FirmwareHeader& header = record.header;
    const int64_t offset = record.offset;
    // Where the image would end: header plus claimed size. For example, a header at 0 with
    // imageSize 100 ends at kSize + 100.
    const int64_t end = offset + FirmwareHeader::kSize + int64_t{header.imageSize};
    record.imageInsideFile = header.imageSize > 0 && end <= listing.fileLength;
    record.imageProblem = JudgeImage(offset, header, listing.fileLength);
    listing.records.push_back(record);
    const std::string at = " at offset " + std::to_string(offset);
    // Running past the end always replaces an earlier problem. The other problems are set only
    // while none is set, so the first of them is kept.
    if (end > listing.fileLength) {
        listing.problem = "the image of the record" + at + " runs past the end of the file";
    } else if (!listing.problem.empty()) {
        return;
    } else if (header.imageSize == 0) {
        listing.problem = "the record" + at + " has an empty image";
    } else if (record.imageProblem == EImageProblem::AddressWraps) {
        listing.problem =
            "the image of the record" + at + " passes the end of the 4 GiB address range";
    } else if (record.imageProblem == EImageProblem::TooLarge) {
        listing.problem = "the image of the record" + at + " is larger than any gamepad can hold";
    }
}

}  // namespace

CPackageListing ListFirmwareRecords(const std::string& path) {
    CPackageListing listing;
    CPackageFile file;
    if (!file.Open(path)) {
        listing.problem = OpenProblem(file);
        return listing;
    }
    // GetLength's -1 on failure is also reported as an empty file.
    const int64_t length = listing.fileLength = file.GetLength();
    if (length <= 0) {
        listing.problem = "the file is empty";
        return listing;
    }
    if (length >= kMaxPackageLength) {
        listing.problem = "the file is 2 GiB or larger, more than a package can be";
        return listing;
    }
    // The loop ends when NextRecordOffset answers a negative offset; the checks below also return.
    for (int64_t offset = 0; offset >= 0;) {
        // Checked before the next header is read, so at most kMaxPackageRecords records are kept,
        // and the offset named is the first one not listed.
        if (listing.records.size() == kMaxPackageRecords) {
            listing.problem = "it holds more than " + std::to_string(kMaxPackageRecords) +
                              " records, more than a package can; the listing stops at offset " +
                              std::to_string(offset);
            return listing;
        }
        uint8_t bytes[FirmwareHeader::kSize];
        const int64_t got = file.ReadAt(offset, bytes, sizeof bytes);
        if (got < 0) {
            listing.problem = ReadFailure();
            return listing;
        }
        // A header of zeros after a record: padding up to the end, or an empty record.
        if (offset > 0 && std::all_of(bytes, bytes + got, [](uint8_t b) { return b == 0; }) &&
            IsZeroFrom(file, offset, length, listing.problem)) {
            // When IsZeroFrom met a read error, its problem is kept and no padding length is
            // given.
            listing.paddingLength = listing.problem.empty() ? length - offset : 0;
            return listing;
        }
        if (got < FirmwareHeader::kSize) {
            listing.problem = "the last header is cut short at offset " + std::to_string(offset);
            return listing;
        }
        CPackageRecord record;
        record.offset = offset;
        record.header.Decode(bytes);
        AddRecord(listing, record);
        offset = NextRecordOffset(offset, record.header, length);
    }
    return listing;
}

bool HoldsWholeRecord(const CPackageListing& listing) {
    return std::any_of(listing.records.begin(), listing.records.end(),
                       [](const CPackageRecord& record) { return record.imageInsideFile; });
}

bool IsFirmwarePackage(const CPackageListing& listing) {
    // No records means the file could not be opened, was empty or too large, or its first header
    // could not be read.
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
        // Without wholeOnly every record counts. The find keeps each model once, in the order it
        // was first seen.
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
