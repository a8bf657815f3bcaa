#include "history/WayBack.h"

#include "history/PackageDigest.h"

std::optional<CIncompleteUpdate> FindIncompleteUpdate(const std::vector<CHistoryRun>& runs,
                                                      const std::string& location,
                                                      const std::string& serial) {
    const CHistoryRun* newest = NewestRunOf(runs, location, serial);
    if (newest == nullptr || !newest->IsIncomplete()) {
        return std::nullopt;
    }
    return CIncompleteUpdate{*newest, JsonText(newest->begin, "package"),
                             CheckRecordedPackage(*newest)};
}

ERecordedPackage CheckRecordedPackage(const CHistoryRun& run) {
    const CPackageDigest digest = DigestOfPackage(JsonText(run.begin, "package"));
    if (digest.size < 0) {
        return ERecordedPackage::Missing;
    }
    const std::string recorded = JsonText(run.begin, "package_sha256");
    const bool same = !recorded.empty() && digest.sha256 == recorded &&
                      JsonInteger(run.begin, "package_size") == digest.size;
    return same ? ERecordedPackage::Same : ERecordedPackage::Changed;
}

std::string FolderOf(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string{} : path.substr(0, at == 0 ? 1 : at);
}
