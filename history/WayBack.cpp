#include "history/WayBack.h"

#include "package/PackageDigest.h"

std::optional<CIncompleteUpdate> FindIncompleteUpdate(const std::vector<CHistoryRun>& runs,
                                                      const CGamepadIdentity& gamepad,
                                                      EPackageCheck check) {
    const CHistoryRun* newest = NewestRunOf(runs, gamepad);
    if (newest == nullptr || !newest->IsIncomplete()) {
        return std::nullopt;
    }
    return CIncompleteUpdate{*newest, JsonText(newest->begin, "package"),
                             CheckRecordedPackage(*newest, check)};
}

ERecordedPackage CheckRecordedPackage(const CHistoryRun& run, EPackageCheck check) {
    CPackageFile file;
    if (!file.Open(JsonText(run.begin, "package"))) {
        return ERecordedPackage::Missing;
    }
    const std::string recorded = JsonText(run.begin, "package_sha256");
    const std::optional<int64_t> size = JsonInteger(run.begin, "package_size");
    // A file of another length is another package, and is not read: whatever now lies at the
    // recorded path may be large, and the window asks on each arrival of the gamepad.
    if (recorded.empty() || !size || file.GetLength() != *size) {
        return file.GetLength() < 0 ? ERecordedPackage::Missing : ERecordedPackage::Changed;
    }
    if (check == EPackageCheck::Stamp) {
        // A string: a nanosecond count is too long for a JSON number that scripts read whole.
        const std::string stamp = JsonText(run.begin, "package_stamp");
        return !stamp.empty() && std::to_string(file.ChangeStamp()) == stamp
                   ? ERecordedPackage::Same
                   : ERecordedPackage::Changed;
    }
    const CPackageDigest digest = DigestOfOpenPackage(file);
    if (digest.size < 0) {
        return ERecordedPackage::Missing;
    }
    const bool same = digest.sha256 == recorded && digest.size == *size;
    return same ? ERecordedPackage::Same : ERecordedPackage::Changed;
}

std::string FolderOf(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string{} : path.substr(0, at == 0 ? 1 : at);
}
