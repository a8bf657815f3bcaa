#include <cstring>

#include "package/FirmwarePackage.h"
#include "package/PackageDigest.h"
#include "package/PackageFile.h"
#include "package/PackageListing.h"
#include "update/ConfirmationText.h"
#include "update/ImageProblemText.h"
#include "update/OutcomeText.h"
#include "update/PackageJudgement.h"
#include "update/ProgramFolder.h"
#include "update/SignatureText.h"
#include "update/TextTable.h"
#include "update/UpdateRun.h"

void CUpdateRun::ShowOutcome(ERunOutcome outcome) {
    COutcomeDetails details;
    details.productId = m_productId;
    details.refusalStatus = m_bootLoader.BeginRefusal();
    details.imageProblem = m_context.imageProblem;
    details.imageVersion = m_context.header.VersionWord();
    // What answers now, for a changed gamepad; the firmware the image was judged against else.
    details.deviceVersion =
        outcome == ERunOutcome::GamepadChanged ? m_deviceVersion : m_context.judgedDeviceVersion;
    details.setting = m_context.refusedBy;
    details.where = m_context.refusedWhere;
    if (m_request.policy != nullptr) {
        details.reason = m_request.policy->problem;
    }
    m_view.ErrorBox(OutcomeMessage(outcome, details), LoadText(kTextCaption));
}

void CUpdateRun::ShowNotRecognized() {
    // Why the image cannot be used, in the words the command line uses too.
    const std::string why = ImageProblemText(m_context.imageProblem);
    m_view.MessageBox(LoadText(kTextNotRecognized) + "\n" + (why.empty() ? "" : "\n" + why),
                      LoadText(kTextCaption), EMessageBoxButtons::Ok);
}

// Every refusal ends in a box that says what is wrong; nothing has been sent.
bool CUpdateRun::RefuseSelection(ERunOutcome outcome) {
    m_context.packageFile.Close();
    if (outcome == ERunOutcome::NotRecognized) {
        ShowNotRecognized();
    } else {
        ShowOutcome(outcome);
    }
    m_selectionOutcome = outcome;
    return false;
}

// A package in which no record for the product was found: one that cannot be read, a file that
// is no package at all (empty, a library, a text), a package none of whose images can be sent
// (judged as the command line judges it), or a package for other models.
ERunOutcome CUpdateRun::WhyNoRecord(const std::string& path) {
    CPackageFile probe;
    if (!probe.Open(path)) {
        return probe.LastError() == EPackageOpenError::NotRegularFile
                   ? ERunOutcome::NotARegularFile
                   : ERunOutcome::PackageUnreadable;
    }
    const CPackageListing listing = ListFirmwareRecords(path);
    if (!IsFirmwarePackage(listing)) {
        return ERunOutcome::NotAPackage;
    }
    if (!HasUsableRecord(listing)) {
        m_context.imageProblem = FirstUnusableRecord(listing)->imageProblem;
        return ERunOutcome::NotRecognized;
    }
    return ERunOutcome::NoRecordForProduct;
}

namespace {
// True when the package is damaged (cut short, mostly) only after the record at `offset`: that
// record and every one before it can be sent.
bool IsDamagedAfter(const CPackageListing& listing, int32_t offset) {
    const CPackageRecord* unusable = FirstUnusableRecord(listing);
    return !listing.problem.empty() && (unusable == nullptr || unusable->offset > offset);
}
}  // namespace

// After the chooser and after the confirmation, either of which may have been open for long:
// the gamepad that the run identified is still the one the link leads to, and it still says
// what it said. A link that no longer answers while a gamepad is at its path is opened again
// and asked once more: another gamepad may have taken the place of the one that left. Anything
// that answers otherwise is a changed gamepad (the identification has already put what it
// said, its version, in the title); none at the path is one that is gone.
ERunOutcome CUpdateRun::CheckSameGamepad() {
    if (!m_hid.IsOpenDevicePresent()) {
        return ERunOutcome::GamepadGone;
    }
    if (!m_identify) {
        return ERunOutcome::None;
    }
    const uint32_t product = m_productId;
    const uint32_t version = m_deviceVersion;
    bool answered = m_identify();
    if (!answered && m_hid.IsOpenDevicePresent() && m_hid.OpenDevice(EHidAccess::Exclusive) == 1) {
        answered = m_identify();
    }
    if (!answered) {
        return m_hid.IsOpenDevicePresent() ? ERunOutcome::NotIdentified : ERunOutcome::GamepadGone;
    }
    return m_productId == product && m_deviceVersion == version ? ERunOutcome::None
                                                                : ERunOutcome::GamepadChanged;
}

// Judges the chosen package: its signature (and SHA-256, read from the open file), how its
// image compares with the gamepad's firmware, the policy and the request. A product outside
// the list is sent nothing whatever its image (the run stops before the begin): its image's
// version is not judged.
ERunOutcome CUpdateRun::JudgeChosenPackage() {
    static const std::vector<CMinisignKey> kNoKeys;
    const CUpdatePolicy* policy = m_request.policy;
    m_context.signature =
        CheckPackageSignature(m_context.packageFile, SignatureFileOf(m_context.packagePath),
                              policy != nullptr ? policy->trustedKeys : kNoKeys);
    m_context.judgedDeviceVersion = m_deviceVersion;
    m_context.imageAge = IsSupportedProduct(m_productId)
                             ? JudgeImageAge(m_context.header, m_deviceVersion)
                             : EImageAge::Newer;
    const CPackageVerdict verdict =
        JudgeSending(m_request, m_context.signature, m_context.imageAge);
    m_context.refusedBy = verdict.setting;
    m_context.refusedWhere = policy != nullptr ? policy->source : std::string();
    return verdict.refusal;
}

// The confirmation: the versions, then a line when the image is not newer and one that says
// who signed the package.
std::string CUpdateRun::ConfirmationQuestion() const {
    const FirmwareHeader& header = m_context.header;
    std::string question = FormatConfirmationText(
        LoadText(kTextNewFirmware), LoadText(kTextAndCurrentIs), header.version, header.beta,
        m_deviceVersion & 0xFFFF, m_deviceVersion >> 16);
    if (m_context.imageAge != EImageAge::Newer) {
        question += LoadText(m_context.imageAge == EImageAge::Same ? kTextSameFirmwareLine
                                                                   : kTextOlderFirmwareLine) +
                    "\n";
    }
    return question + SignatureLine(m_context.signature) + "\n";
}

// Reads the confirmed image whole from the package opened for the lookup; false when the
// package was written since then (the confirmation would not describe what is sent).
bool CUpdateRun::ReadImage() {
    UpdateContext& ctx = m_context;
    CPackageFile& file = ctx.packageFile;
    uint8_t confirmed[FirmwareHeader::kSize];
    uint8_t now[FirmwareHeader::kSize];
    ctx.header.Encode(confirmed);
    const auto unchanged = [&] {
        return file.GetLength() == ctx.packageLength && file.ChangeStamp() == ctx.packageStamp;
    };
    if (!unchanged() || file.ReadAt(ctx.recordOffset, now, sizeof now) != sizeof now ||
        std::memcmp(now, confirmed, sizeof now) != 0) {
        return false;
    }
    ctx.image.assign(ctx.imageSize, 0);  // the run's one image buffer
    const int64_t at = int64_t{ctx.recordOffset} + FirmwareHeader::kSize;
    bool whole = false;
    ctx.packageDigest = {};
    if (m_observer != nullptr || !ctx.requiredSha256.empty()) {
        // The history records the package's digest: one pass over this open file takes it and
        // the image from the same bytes, whatever is renamed over the path meanwhile.
        ctx.packageDigest = ReadWithDigest(file, at, ctx.image.data(), ctx.imageSize);
        whole = ctx.packageDigest.size == ctx.packageLength &&
                (ctx.requiredSha256.empty() || ctx.packageDigest.sha256 == ctx.requiredSha256);
    } else {
        whole = file.ReadAt(at, ctx.image.data(), ctx.imageSize) == int64_t{ctx.imageSize};
    }
    const bool same = whole && unchanged();
    file.Close();
    return same;
}

bool CUpdateRun::SelectFirmware() {
    // A policy that cannot be read lets nothing be updated.
    if (m_request.policy != nullptr && !m_request.policy->problem.empty()) {
        m_selectionOutcome = ERunOutcome::PolicyUnusable;
        ShowOutcome(ERunOutcome::PolicyUnusable);
        return false;
    }
    const std::optional<std::string> chosen =
        m_view.ChooseFile(m_chooserStart.empty() ? GetChooserStartFolder() : m_chooserStart,
                          LoadText(kTextFirmwarePackages), "*.dat");
    if (!chosen) {
        m_selectionOutcome = ERunOutcome::ChooserCancelled;
        return false;
    }
    const std::string& path = m_context.packagePath = *chosen;
    m_context.imageProblem = EImageProblem::None;
    // The chooser may have been open for long: a gamepad that left meanwhile, or another in its
    // place, is told now, before a confirmation that would show what it no longer is.
    if (const ERunOutcome changed = CheckSameGamepad(); changed != ERunOutcome::None) {
        return RefuseSelection(changed);
    }
    // Kept open (on Windows closed to writers) until the image has been read: the header, the
    // confirmation and the image come from this one file.
    CPackageFile& file = m_context.packageFile;
    if (!file.Open(path, true)) {
        return RefuseSelection(WhyNoRecord(path));
    }
    m_context.packageLength = file.GetLength();
    m_context.packageStamp = file.ChangeStamp();

    int32_t offset = 0;
    if (IsSupportedProduct(m_productId)) {
        offset = FindFirmwareRecord(file, m_productId);
        if (offset == -1) {
            return RefuseSelection(WhyNoRecord(path));
        }
    } else {
        m_view.EnableUpdateButton(false);
    }
    FirmwareHeader& header = m_context.header;
    if (!ReadFirmwareHeader(file, offset, header)) {
        return RefuseSelection(ERunOutcome::PackageUnreadable);
    }
    m_context.newVersion = header.version;
    m_context.imageSize = header.imageSize;
    m_context.startAddress = header.startAddress;
    m_context.progressCount = 0;
    m_context.recordOffset = offset;

    // An image that could never be sent whole, or placed anywhere, is refused before anything
    // reaches the gamepad.
    m_context.imageProblem = JudgeImage(offset, header, m_context.packageLength);
    if (m_context.imageProblem != EImageProblem::None) {
        return RefuseSelection(ERunOutcome::NotRecognized);
    }
    const CPackageListing listing = ListFirmwareRecords(path);
    m_context.packageCutAfterImage = IsDamagedAfter(listing, offset);
    m_context.packagePadding = listing.paddingLength;
    if (const ERunOutcome refused = JudgeChosenPackage(); refused != ERunOutcome::None) {
        return RefuseSelection(refused);
    }

    const std::string question = ConfirmationQuestion();
    // An older image is installed only by a deliberate choice: a stray Enter cancels.
    const EMessageBoxButtons buttons = m_context.imageAge == EImageAge::Older
                                           ? EMessageBoxButtons::OkCancelDefaultCancel
                                           : EMessageBoxButtons::OkCancel;
    if (m_view.MessageBox(question, LoadText(kTextCaption), buttons) == EMessageBoxAnswer::Cancel) {
        m_view.DebugOutput("MessageBox == IDCANCEL\n");
        m_context.packageFile.Close();
        m_selectionOutcome = ERunOutcome::ConfirmationCancelled;
        return false;
    }
    if (IsSupportedProduct(m_productId) && !IsSupportedProduct(header.productId)) {
        return RefuseSelection(ERunOutcome::NotRecognized);
    }
    // The confirmation may have been open for long.
    if (const ERunOutcome changed = CheckSameGamepad(); changed != ERunOutcome::None) {
        return RefuseSelection(changed);
    }
    // Reading and hashing a large package takes a while: the bar shows that something goes on.
    m_view.ShowBusy(true);
    if (!ReadImage()) {
        m_view.ShowBusy(false);
        return RefuseSelection(ERunOutcome::PackageChanged);
    }
    m_hid.SetTimeout(kTransferTimeoutMs);
    m_context.newVersion = header.VersionWord();
    return true;
}
