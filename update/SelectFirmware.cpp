#include "package/FirmwarePackage.h"
#include "package/PackageFile.h"
#include "package/PackageListing.h"
#include "update/ConfirmationText.h"
#include "update/ProgramFolder.h"
#include "update/TextTable.h"
#include "update/UpdateRun.h"

void CUpdateRun::ShowBox(int textIndex) {
    m_view.MessageBox(LoadText(textIndex), LoadText(kTextCaption), EMessageBoxButtons::Ok);
}

void CUpdateRun::ShowNotRecognized() {
    m_view.MessageBox(LoadText(kTextNotRecognized) + "\n", LoadText(kTextCaption),
                      EMessageBoxButtons::Ok);
}

// Every refusal ends in a box that says what is wrong; nothing has been sent.
bool CUpdateRun::RefuseSelection(ERunOutcome outcome) {
    switch (outcome) {
        case ERunOutcome::NotRecognized:
            ShowNotRecognized();
            break;
        case ERunOutcome::GamepadGone:
            ShowBox(kTextGamepadGone);
            break;
        case ERunOutcome::NoRecordForProduct:
            ShowBox(kTextNoFirmwareForModel);
            break;
        case ERunOutcome::NotAPackage:
            ShowBox(kTextNotAPackage);
            break;
        case ERunOutcome::NotARegularFile:
            ShowBox(kTextNotARegularFile);
            break;
        default:
            ShowBox(kTextPackageUnreadable);
            break;
    }
    m_selectionOutcome = outcome;
    return false;
}

// A package in which no record for the product was found: one that cannot be read, one that
// holds no complete record at all (empty, garbage, too large), or one for other models.
ERunOutcome CUpdateRun::WhyNoRecord(const std::string& path) const {
    CPackageFile probe;
    if (!probe.Open(path)) {
        return probe.LastError() == EPackageOpenError::NotRegularFile
                   ? ERunOutcome::NotARegularFile
                   : ERunOutcome::PackageUnreadable;
    }
    return HoldsWholeRecord(ListFirmwareRecords(path)) ? ERunOutcome::NoRecordForProduct
                                                       : ERunOutcome::NotAPackage;
}

bool CUpdateRun::SelectFirmware() {
    const std::optional<std::string> chosen =
        m_view.ChooseFile(GetChooserStartFolder(), LoadText(kTextFileType) + "(*.dat)", "*.dat");
    if (!chosen) {
        m_selectionOutcome = ERunOutcome::ChooserCancelled;
        return false;
    }
    const std::string& path = m_context.packagePath = *chosen;
    // The chooser may have been open for long: a gamepad that left meanwhile is told now, not
    // after a begin that nobody answers.
    if (m_hid.FindDevice() == 0) {
        return RefuseSelection(ERunOutcome::GamepadGone);
    }

    int32_t offset = 0;
    if (IsSupportedProduct(m_productId)) {
        offset = FindFirmwareRecord(path, m_productId);
        if (offset == -1) {
            return RefuseSelection(WhyNoRecord(path));
        }
    } else {
        m_view.EnableUpdateButton(false);
    }
    FirmwareHeader& header = m_context.header;
    if (!ReadFirmwareHeader(path, offset, header)) {
        return RefuseSelection(ERunOutcome::PackageUnreadable);
    }
    m_context.newVersion = header.version;
    m_context.imageSize = header.imageSize;
    m_context.startAddress = header.startAddress;
    m_context.progressCount = 0;
    m_context.recordOffset = offset;

    // An empty image, or one that runs past the end of the file, could never be sent whole:
    // refuse it before anything reaches the gamepad.
    if (!IsImageInsideFile(path, offset, header)) {
        return RefuseSelection(ERunOutcome::NotRecognized);
    }

    const std::string question = FormatConfirmationText(
        LoadText(kTextNewFirmware), LoadText(kTextAndCurrentIs), header.version, header.beta,
        g_dwDeviceVersion & 0xFFFF, g_dwDeviceVersion >> 16);
    if (m_view.MessageBox(question, LoadText(kTextCaption), EMessageBoxButtons::OkCancel) ==
        EMessageBoxAnswer::Cancel) {
        m_view.DebugOutput("MessageBox == IDCANCEL\n");
        m_selectionOutcome = ERunOutcome::ConfirmationCancelled;
        return false;
    }
    if (!IsSupportedProduct(m_productId) || IsSupportedProduct(header.productId)) {
        m_hid.SetTimeout(kTransferTimeoutMs);
        m_context.newVersion = header.VersionWord();
        return true;
    }
    return RefuseSelection(ERunOutcome::NotRecognized);
}
