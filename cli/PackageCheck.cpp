/*
 * Checks a firmware package file before an update and after a failed one, and turns each problem
 * into an exit report or a sentence for the user. JudgePackage runs its checks in a fixed order:
 * the file can be read, it is a firmware package, some record is usable, and some record serves a
 * supported model. The first check that fails decides the report, always with the usage exit code.
 * PackageWarning and CheckPackageStillWhole compare where an image should end with the file's
 * length. CheckSignatureOf and SignatureJson judge and describe the signature file beside the
 * package.
 */
#include "PackageCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "CliTexts.h"
#include "Formatting.h"
#include "package/FirmwarePackage.h"
#include "package/PackageFile.h"
#include "update/ImageProblemText.h"

std::string PackageOpenProblem(const std::string& path) {
    CPackageFile file;
    if (file.Open(path)) {
        return {};
    }
    return CliText(kCliCannotReadPackage,
                   {{"file", Printable(path)}, {"why", DescribeOpenError(file)}});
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
        // Reached only for a listing that is a firmware package but has no usable record; the
        // first unusable record's problem speaks for all of them.
        return ImageNotUsable(FirstUnusableRecord(listing)->imageProblem);
    }
    if (const std::string other = OnlyOtherModels(path, listing); !other.empty()) {
        return {kExitUsage, "no_image_for_model", other};
    }
    return {};
}

namespace {
std::string ModelList(const std::vector<uint32_t>& models) {
    std::string list;
    for (const uint32_t model : models) {
        // Folds the names one at a time: for models A, B and C, A is taken as it is, then B and
        // then C are each joined to the list so far by ListWith.
        list = list.empty() ? ProductText(model) : ListWith(list, ProductText(model));
    }
    return list;
}

std::vector<uint32_t> SupportedOf(std::vector<uint32_t> models) {
    models.erase(std::remove_if(models.begin(), models.end(),
                                [](uint32_t model) { return !IsSupportedProduct(model); }),
                 models.end());
    return models;
}
}  // namespace

std::string OnlyOtherModels(const std::string& path, const CPackageListing& listing) {
    const std::vector<uint32_t> served = ModelsServed(listing, false);
    // A listing that serves no models at all is not this problem, and a single supported model
    // among those served is enough to say nothing.
    if (served.empty() || !SupportedOf(served).empty()) {
        return {};
    }
    return CliText(kCliOnlyOtherModels, {{"file", Printable(path)}, {"models", ModelList(served)}});
}

std::string PackageWarning(const std::string& path, const CPackageListing& listing) {
    if (listing.records.empty()) {
        return {};
    }
    // Cut short: the last image runs past the end, or a piece of a header follows it.
    const CPackageRecord& last = listing.records.back();
    // With the last record at offset 256 and a 1000-byte image, the image ends at 256 + kSize +
    // 1000; any other file length, shorter or longer, counts as cut short.
    const int64_t end = last.offset + FirmwareHeader::kSize + int64_t{last.header.imageSize};
    const std::vector<uint32_t> whole = SupportedOf(ModelsServed(listing, true));
    // There is no warning either when no supported model is still served whole, because there
    // would be no models to name.
    if (end == listing.fileLength || whole.empty()) {
        return {};
    }
    return CliText(kCliCutShortServes, {{"file", Printable(path)}, {"models", ModelList(whole)}});
}

COutcomeReport NotAPackage(const std::string& path, const CPackageListing& listing) {
    // A file whose first header names no supported model is something else altogether: what
    // its later bytes look like says nothing.
    const bool foreign = !listing.records.empty() && listing.records.front().offset == 0 &&
                         !IsSupportedProduct(listing.records.front().header.productId);
    const std::string why = foreign ? CliText(kCliNoImageHeaderFirst) : listing.problem;
    // When the listing gives no reason, the plain sentence is used instead of the one that carries
    // {why}.
    return {kExitUsage, "not_a_package",
            CliText(why.empty() ? kCliNotAPackage : kCliNotAPackageBecause,
                    {{"file", Printable(path)}, {"why", why}})};
}

COutcomeReport CheckPackageStillWhole(const UpdateContext& context) {
    const int64_t needed =
        int64_t{context.recordOffset} + FirmwareHeader::kSize + int64_t{context.imageSize};
    CPackageFile file;
    // A length of -1 marks a package that no longer opens; it is below any needed length, so it
    // always fails the test below unless imageSize is 0.
    const int64_t length = file.Open(context.packagePath) ? file.GetLength() : -1;
    if (context.imageSize == 0 || length >= needed) {
        return {};
    }
    const std::string now = length < 0
                                ? CliText(kCliPackageNoLongerReadable)
                                : CliText(kCliPackageNowHas, {{"size", std::to_string(length)}});
    return {kExitUsage, "package_cut_short",
            CliText(kCliPackageCutDuringUpdate, {{"file", Printable(context.packagePath)},
                                                 {"now", now},
                                                 {"needed", std::to_string(needed)}})};
}

CSignatureCheck CheckSignatureOf(const std::string& path, const CUpdatePolicy* policy) {
    // The list is static so that the reference passed when there is no policy outlives the call.
    static const std::vector<CMinisignKey> kNoKeys;
    CPackageFile package;
    if (!package.Open(path)) {
        CSignatureCheck unread;
        unread.state = ESignatureState::Bad;
        return unread;
    }
    return CheckPackageSignature(package, SignatureFileOf(path),
                                 policy != nullptr ? policy->trustedKeys : kNoKeys);
}

CJsonObject SignatureJson(const CSignatureCheck& signature) {
    CJsonObject json;
    json.Add("state", SignatureStateName(signature.state));
    // An empty value becomes JSON null, so a reader sees null rather than "".
    const auto optional = [&json](const char* name, const std::string& value) {
        if (value.empty()) {
            json.AddNull(name);
        } else {
            json.Add(name, value);
        }
    };
    optional("signer", signature.signer);
    optional("key_id", signature.keyId);
    optional("sha256", signature.sha256);
    return json;
}
