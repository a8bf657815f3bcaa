#include "LastUpdate.h"

#include "Formatting.h"

std::optional<CIncompleteUpdate> IncompleteUpdateOf(CHistoryStore* history,
                                                    const std::string& location,
                                                    const std::string& serial) {
    if (history == nullptr) {
        return std::nullopt;
    }
    return FindIncompleteUpdate(history->ReadRuns(), location, serial);
}

std::string HowItEnded(const CIncompleteUpdate& incomplete) {
    const std::string outcome = incomplete.run.Outcome();
    return outcome.empty() ? "it was cut short" : "it ended with " + outcome;
}

std::string IncompleteUpdateLine(const CIncompleteUpdate& incomplete) {
    const char* package = incomplete.packageState == ERecordedPackage::Same
                              ? "; 'kestrix-flash flash --again' sends "
                              : "; choose the package again (it is no longer as it was sent: ";
    std::string line = "did not complete (" + HowItEnded(incomplete) +
                       "); the gamepad must be updated again" + package +
                       Printable(incomplete.package);
    return line + (incomplete.packageState == ERecordedPackage::Same ? " again" : ")");
}

void AddLastUpdateFields(CJsonObject& object, const std::optional<CIncompleteUpdate>& incomplete) {
    object.Add("last_update_complete", !incomplete.has_value());
    if (!incomplete) {
        object.AddNull("last_update");
        return;
    }
    const std::string outcome = incomplete->run.Outcome();
    const char* package = incomplete->packageState == ERecordedPackage::Same      ? "same"
                          : incomplete->packageState == ERecordedPackage::Changed ? "changed"
                                                                                  : "missing";
    CJsonObject last;
    last.Add("run", incomplete->run.runId).Add("began", JsonText(incomplete->run.begin, "time"));
    if (outcome.empty()) {
        last.AddNull("outcome");
    } else {
        last.Add("outcome", outcome);
    }
    last.Add("package", incomplete->package).Add("package_state", package);
    object.Raw("last_update", last.Text());
}
