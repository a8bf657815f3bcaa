#include "PackageCheck.h"

#include <cerrno>
#include <cstring>

#include "Formatting.h"
#include "package/PackageFile.h"

namespace {
std::string OpenErrorText(EPackageOpenError error) {
    switch (error) {
        case EPackageOpenError::NotFound:
            return "No such file or directory";
        case EPackageOpenError::AccessDenied:
            return "Permission denied";
        case EPackageOpenError::NotRegularFile:
            return "it is not a regular file (a folder, a pipe or a device), which a package "
                   "must be";
        case EPackageOpenError::None:
        case EPackageOpenError::Other:
            break;
    }
    return "it cannot be opened";
}
}  // namespace

std::string PackageOpenProblem(const std::string& path) {
    CPackageFile file;
    if (file.Open(path)) {
        return {};
    }
    return "cannot read the package " + Printable(path) + ": " + OpenErrorText(file.LastError()) +
           ".";
}

bool IsNotAPackage(const CPackageListing& listing) {
    for (const CPackageRecord& record : listing.records) {
        if (record.imageInsideFile) {
            return false;
        }
    }
    return true;
}

COutcomeReport NotAPackage(const std::string& path, const CPackageListing& listing) {
    return {kExitUsage, "not_a_package",
            Printable(path) + " is not a firmware package" +
                (listing.problem.empty() ? "" : ": " + listing.problem) +
                ". Check that you chose the .dat file you downloaded."};
}

COutcomeReport CheckPackageStillWhole(const UpdateContext& context) {
    const int64_t needed =
        int64_t{context.recordOffset} + FirmwareHeader::kSize + int64_t{context.imageSize};
    CPackageFile file;
    const int64_t length = file.Open(context.packagePath) ? file.GetLength() : -1;
    if (context.imageSize == 0 || length >= needed) {
        return {};
    }
    const std::string now =
        length < 0 ? "it can no longer be read" : "it now has " + std::to_string(length) + " bytes";
    return {kExitUsage, "package_cut_short",
            "the package " + Printable(context.packagePath) + " was cut short during the update (" +
                now + ", the image needs " + std::to_string(needed) +
                "). The gamepad stays in update mode: update it again from a complete package."};
}
