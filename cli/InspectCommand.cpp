/*
 * Runs the inspect command on a firmware package. It rejects a file that cannot be opened, then
 * lists its records once. In text mode, and only for something that looks like a package, it
 * prints a table of the records and which record the updater takes for each supported model. It
 * then picks one outcome, from the first problem found in a fixed order, and checks the signature
 * only of a real package. It ends through Conclude, which gets the full JSON listing only in JSON
 * mode. ListingJson and PrintTable show the same facts, the first as one JSON object and the
 * second as aligned columns.
 */
#include <algorithm>
#include <cstdio>
#include <vector>

#include "CliTexts.h"
#include "Commands.h"
#include "Formatting.h"
#include "Json.h"
#include "Outcome.h"
#include "PackageCheck.h"
#include "package/PackageListing.h"
#include "update/ImageProblemText.h"
#include "update/SignatureText.h"

namespace {

// The record index the updater takes for a model, or -1.
int TakenRecord(const CPackageListing& listing, const std::string& path, uint32_t productId) {
    // The updater's own choice is found by reading the file again by path; the record is then
    // matched by its offset. The answer is -1 also when that offset belongs to no listed record.
    const int32_t offset = FindFirmwareRecord(path, productId);
    for (size_t i = 0; i < listing.records.size(); ++i) {
        if (listing.records[i].offset == offset) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// What is wrong with the package as a whole; a tail of zeros is named as the padding it is.
std::string Problem(const CPackageListing& listing) {
    // A problem the listing names comes before padding.
    if (!listing.problem.empty()) {
        return listing.problem;
    }
    // The padding is told as coming after the last record's offset; that offset is 0 when there
    // are no records.
    const int64_t last = listing.records.empty() ? 0 : listing.records.back().offset;
    return CliText(kCliPaddingProblem, {{"bytes", std::to_string(listing.paddingLength)},
                                        {"offset", std::to_string(last)}});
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
    // Every supported model gets a key: the index of the record it takes, or null when it takes
    // none.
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
    // A package is well formed only with no problem and no padding. "problem" is present only when
    // it is not, and "padding" only when there is some.
    object.Add("well_formed", listing.problem.empty() && listing.paddingLength == 0);
    if (!listing.problem.empty() || listing.paddingLength > 0) {
        object.Add("problem", Problem(listing));
    }
    if (listing.paddingLength > 0) {
        object.Add("padding", listing.paddingLength);
    }
    // Records and selection are already JSON text, so they are added raw as an array and an
    // object.
    return object.Raw("records", JsonArray(records)).Raw("selection", selection.Text());
}

// The listing's columns: each at least as wide as its heading (and its yes or no), two spaces
// apart; the record's number is aligned right, the last column not padded.
class CListingColumns {
public:
    // Each width starts at its minimum and grows to the heading's display width. The yes-or-no
    // columns grow further to the wider of the two translated words.
    CListingColumns() : m_headings(CliWords(kCliListingHeadings, kColumns)) {
        const size_t words =
            std::max(DisplayWidth(CliText(kCliYes)), DisplayWidth(CliText(kCliNo)));
        for (size_t i = 0; i < kColumns; ++i) {
            m_widths[i] = std::max(kWidths[i], DisplayWidth(m_headings[i]));
            if (i == kSupported || i == kWhole) {
                m_widths[i] = std::max(m_widths[i], words);
            }
        }
    }

    std::string Line(const std::vector<std::string>& cells) const {
        // The first column is right-aligned. The min keeps the pad from wrapping when a cell is
        // wider than its column: with width 3, "12" gets one space and "1234" none.
        std::string line(m_widths[0] - std::min(m_widths[0], DisplayWidth(cells[0])), ' ');
        line += cells[0];
        for (size_t i = 1; i < kColumns; ++i) {
            // The last column is not padded, so lines carry no trailing spaces.
            line += "  " + (i + 1 < kColumns ? PaddedTo(cells[i], m_widths[i]) : cells[i]);
        }
        return line;
    }

    const std::vector<std::string>& Headings() const { return m_headings; }

private:
    static constexpr size_t kColumns = 9;
    // Index 3 is the supported column. The usable column, 8, is also yes or no, but as the last
    // column it is never padded.
    static constexpr size_t kSupported = 3;  // the columns of yes and no
    static constexpr size_t kWhole = 7;
    // Minimum widths, in cell order: index, offset, product, supported, version, start, size,
    // inside file, usable. The start minimum of 10 fits "0x" plus eight hex digits.
    static constexpr size_t kWidths[kColumns] = {3, 10, 6, 9, 11, 10, 9, 5, 0};

    std::vector<std::string> m_headings;
    size_t m_widths[kColumns] = {};
};

std::string YesNo(bool yes) {
    return CliText(yes ? kCliYes : kCliNo);
}

void PrintTable(const CCliOptions& options, const CConsoleOutput& output,
                const CPackageListing& listing) {
    output.Say(CliText(kCliPackageSummary, {{"file", Printable(options.file)},
                                            {"size", std::to_string(listing.fileLength)},
                                            {"count", std::to_string(listing.records.size())}}));
    const CListingColumns columns;
    output.Say(columns.Line(columns.Headings()));
    for (size_t i = 0; i < listing.records.size(); ++i) {
        const CPackageRecord& r = listing.records[i];
        const FirmwareHeader& h = r.header;
        char start[16];
        // Always eight hex digits, zero-filled: 0x4000 prints as 0x00004000.
        std::snprintf(start, sizeof start, "0x%08x", h.startAddress);
        output.Say(
            columns.Line({std::to_string(i), std::to_string(r.offset), ProductText(h.productId),
                          YesNo(IsSupportedProduct(h.productId)), VersionText(h.version, h.beta),
                          start, std::to_string(h.imageSize), YesNo(r.imageInsideFile),
                          YesNo(r.imageProblem == EImageProblem::None)}));
    }
    output.Say(CliText(kCliUpdaterTakes));
    for (uint32_t id : SupportedProductIds) {
        const int taken = TakenRecord(listing, options.file, id);
        // The short circuit keeps -1 from ever indexing the records.
        const bool usable =
            taken >= 0 &&
            listing.records[static_cast<size_t>(taken)].imageProblem == EImageProblem::None;
        // Used only when a record is taken; for -1 the no-image text is shown instead.
        const std::string record = std::to_string(taken);
        output.Say("  " + ProductText(id) + "  " +
                   (taken < 0
                        ? CliText(kCliNoImage)
                        : CliText(usable ? kCliRecord : kCliRecordNotUsable, {{"index", record}})));
    }
}

}  // namespace

int RunInspect(const CCliOptions& options, const CConsoleOutput& output) {
    // An unreadable file ends with a usage exit and well_formed false, and is never listed.
    if (const std::string problem = PackageOpenProblem(options.file); !problem.empty()) {
        return Conclude(output, {kExitUsage, "package_unreadable", problem},
                        CJsonObject().Add("file", options.file).Add("well_formed", false));
    }
    const CPackageListing listing = ListFirmwareRecords(options.file);
    // A file that is no package has no records to show: its bytes only look like headers.
    if (!output.Json() && IsFirmwarePackage(listing)) {
        PrintTable(options, output, listing);
        if (const std::string other = OnlyOtherModels(options.file, listing); !other.empty()) {
            output.Say(other);
        }
    }
    // A default report stands for success and is kept when no case below matches.
    COutcomeReport report;
    const CPackageRecord* unusable = FirstUnusableRecord(listing);
    // The checks run in order and only the first that matches sets the outcome: not a package,
    // then an unusable record, then a listing problem or padding.
    if (!IsFirmwarePackage(listing)) {
        report = NotAPackage(options.file, listing);
    } else if (unusable != nullptr) {
        // The same words as flash and the window use for this image.
        report = ImageNotUsable(unusable->imageProblem);
        // The exit code of ImageNotUsable is kept while the name is replaced. Its message becomes
        // the reason inside a sentence that names the record's index, taken from the pointer's
        // distance from the first record.
        report.name = "not_well_formed";
        report.message = CliText(kCliRecordIsNotUsable,
                                 {{"index", std::to_string(unusable - listing.records.data())},
                                  {"why", report.message}});
    } else if (!listing.problem.empty() || listing.paddingLength > 0) {
        report = {kExitUsage, "not_well_formed",
                  CliText(kCliNotWellFormed,
                          {{"file", Printable(options.file)}, {"problem", Problem(listing)}})};
    }
    // A file that is no package is not read further.
    const CSignatureCheck signature = IsFirmwarePackage(listing)
                                          ? CheckSignatureOf(options.file, options.policy)
                                          : CSignatureCheck{};
    if (!output.Json() && IsFirmwarePackage(listing)) {
        output.Say(CliText(kCliInspectSignature, {{"signature", SignatureLine(signature)}}));
        output.Say(CliText(kCliInspectSha256, {{"sha256", signature.sha256}}));
    }
    if (!output.Json()) {
        // In text mode everything is already printed, so the listing JSON is not built.
        return Conclude(output, report, CJsonObject());  // text mode builds no JSON listing
    }
    return Conclude(
        output, report,
        ListingJson(options, listing).Raw("signature", SignatureJson(signature).Text()));
}
