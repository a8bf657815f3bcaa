#include <cstdio>
#include <vector>

#include "Commands.h"
#include "Formatting.h"
#include "Json.h"
#include "Outcome.h"
#include "PackageCheck.h"
#include "package/PackageListing.h"
#include "update/ImageProblemText.h"

namespace {

// The record index the updater takes for a model, or -1.
int TakenRecord(const CPackageListing& listing, const std::string& path, uint32_t productId) {
    const int32_t offset = FindFirmwareRecord(path, productId);
    for (size_t i = 0; i < listing.records.size(); ++i) {
        if (listing.records[i].offset == offset) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

CJsonObject ListingJson(const CCliOptions& options, const CPackageListing& listing) {
    std::vector<std::string> records;
    for (const CPackageRecord& r : listing.records) {
        const FirmwareHeader& h = r.header;
        records.push_back(CJsonObject()
                              .Add("offset", int64_t{r.offset})
                              .Add("product_id", ProductText(h.productId))
                              .Add("supported", IsSupportedProduct(h.productId))
                              .Add("version", VersionText(h.version, 0))
                              .Add("beta", int64_t{h.beta})
                              .Add("start_address", int64_t{h.startAddress})
                              .Add("image_size", int64_t{h.imageSize})
                              .Add("inside_file", r.imageInsideFile)
                              .Add("usable", r.imageProblem == EImageProblem::None)
                              .Text());
    }
    CJsonObject selection;
    for (uint32_t id : SupportedProductIds) {
        const int taken = TakenRecord(listing, options.file, id);
        if (taken < 0) {
            selection.AddNull(ProductText(id));
        } else {
            selection.Add(ProductText(id), int64_t{taken});
        }
    }
    CJsonObject object;
    object.Add("file", options.file).Add("size", int64_t{listing.fileLength});
    object.Add("well_formed", listing.problem.empty());
    if (!listing.problem.empty()) {
        object.Add("problem", listing.problem);
    }
    return object.Raw("records", JsonArray(records)).Raw("selection", selection.Text());
}

void PrintTable(const CCliOptions& options, const CConsoleOutput& output,
                const CPackageListing& listing) {
    output.Say("Package " + Printable(options.file) + ": " + std::to_string(listing.fileLength) +
               " bytes, " + std::to_string(listing.records.size()) + " record(s)");
    output.Say(
        "  #  offset      model   supported  version      start       size       whole  usable");
    for (size_t i = 0; i < listing.records.size(); ++i) {
        const CPackageRecord& r = listing.records[i];
        const FirmwareHeader& h = r.header;
        char line[160];
        std::snprintf(line, sizeof line, "%3zu  %-10lld  %s  %-9s  %-11s  0x%08x  %-9u  %-5s  %s",
                      i, static_cast<long long>(r.offset), ProductText(h.productId).c_str(),
                      IsSupportedProduct(h.productId) ? "yes" : "no",
                      VersionText(h.version, h.beta).c_str(), h.startAddress, h.imageSize,
                      r.imageInsideFile ? "yes" : "no",
                      r.imageProblem == EImageProblem::None ? "yes" : "no");
        output.Say(line);
    }
    output.Say("The updater takes, for each supported model:");
    for (uint32_t id : SupportedProductIds) {
        const int taken = TakenRecord(listing, options.file, id);
        const bool usable =
            taken >= 0 &&
            listing.records[static_cast<size_t>(taken)].imageProblem == EImageProblem::None;
        output.Say("  " + ProductText(id) + "  " +
                   (taken < 0
                        ? std::string("no image")
                        : "record " + std::to_string(taken) + (usable ? "" : " (not usable)")));
    }
}

}  // namespace

int RunInspect(const CCliOptions& options, const CConsoleOutput& output) {
    if (const std::string problem = PackageOpenProblem(options.file); !problem.empty()) {
        return Conclude(output, {kExitUsage, "package_unreadable", problem},
                        CJsonObject().Add("file", options.file).Add("well_formed", false));
    }
    const CPackageListing listing = ListFirmwareRecords(options.file);
    // A file that is no package has no records to show: its bytes only look like headers.
    if (!output.Json() && IsFirmwarePackage(listing)) {
        PrintTable(options, output, listing);
    }
    COutcomeReport report;
    const CPackageRecord* unusable = FirstUnusableRecord(listing);
    if (!IsFirmwarePackage(listing)) {
        report = NotAPackage(options.file, listing);
    } else if (unusable != nullptr) {
        // The same words as flash and the window use for this image.
        report = ImageNotUsable(unusable->imageProblem);
        report.name = "not_well_formed";
        report.message = "record " + std::to_string(unusable - listing.records.data()) +
                         " is not usable: " + report.message;
    } else if (!listing.problem.empty()) {
        report = {kExitUsage, "not_well_formed",
                  "the package " + Printable(options.file) + " is not well-formed: " +
                      listing.problem + ". Get a complete package and try again."};
    }
    return Conclude(output, report, ListingJson(options, listing));
}
