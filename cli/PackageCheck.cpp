#include "PackageCheck.h"

#include <cerrno>
#include <cstring>

#include "Formatting.h"
#include "package/FirmwarePackage.h"
#include "package/PackageFile.h"
#include "update/ImageProblemText.h"

std::string PackageOpenProblem(const std::string& path) {
    CPackageFile file;
    if (file.Open(path)) {
        return {};
    }
    return "cannot read the package " + Printable(path) + ": " +
           DescribeOpenError(file.LastError()) + ".";
}

COutcomeReport ImageNotUsable(EImageProblem problem) {
    return {kExitUsage, "not_recognized", ImageProblemText(problem)};
}

COutcomeReport JudgePackage(const std::string& path) {
    if (const std::string unreadable = PackageOpenProblem(path); !unreadable.empty()) {
        return {kExitUsage, "package_unreadable", unreadable};
    }
    const CPackageListing listing = ListFirmwareRecords(path);
    if (!IsFirmwarePackage(listing)) {
        return NotAPackage(path, listing);
    }
    if (!HasUsableRecord(listing)) {
        return ImageNotUsable(FirstUnusableRecord(listing)->imageProblem);
    }
    return {};
}

COutcomeReport NotAPackage(const std::string& path, const CPackageListing& listing) {
    // A file whose first header names no supported model is something else altogether: what
    // its later bytes look like says nothing.
    const bool foreign = !listing.records.empty() && listing.records.front().offset == 0 &&
                         !IsSupportedProduct(listing.records.front().header.productId);
    const std::string why = foreign ? "it does not begin with the header of a firmware image for "
                                      "a supported gamepad model"
                                    : listing.problem;
    return {kExitUsage, "not_a_package",
            Printable(path) + " is not a firmware package" + (why.empty() ? "" : ": " + why) +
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
