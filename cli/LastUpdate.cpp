/*
 * Turns the update history into what info and flash say about a gamepad's last update.
 * IncompleteUpdateOf finds an update that did not complete. HowItEnded and IncompleteUpdateLine
 * put it into words, and AddLastUpdateFields into JSON fields. A null history always means nothing
 * is known, and LastUpdateForInfo gives nothing for a gamepad that another program's update holds.
 * AddLastUpdateFields must be given the same held flag that LastUpdateForInfo used, so that null,
 * rather than true, shows for a held gamepad.
 */
#include "LastUpdate.h"

#include "CliTexts.h"
#include "Formatting.h"
#include "update/OutcomeText.h"
#include "update/TextTable.h"

std::optional<CIncompleteUpdate> IncompleteUpdateOf(CHistoryStore* history,
                                                    const CGamepadIdentity& gamepad,
                                                    EPackageCheck check) {
    if (history == nullptr) {
        return std::nullopt;
    }
    return FindIncompleteUpdate(history->ReadRuns(), gamepad, check);
}

std::string HistoryUnreadableText(const CHistoryStore* history) {
    std::string why;
    if (history != nullptr) {
        // The runs are read only for the error text; the runs themselves are dropped.
        history->ReadRuns(&why);
    }
    return why.empty() ? std::string{}
                       : WithPlaceholder(LoadText(kTextHistoryUnreadable), "reason", why);
}

std::string HowItEnded(const CIncompleteUpdate& incomplete) {
    const std::string outcome = incomplete.run.Outcome();
    // An empty outcome means the run has a begin and no end, which is told as cut short.
    return outcome.empty() ? CliText(kCliCutShort) : CliText(kCliEndedWith, {{"outcome", outcome}});
}

std::string IncompleteUpdateLine(const CIncompleteUpdate& incomplete) {
    // When the recorded package is the same one, the wording offers to run it again; otherwise the
    // user is asked to choose a package.
    return CliText(incomplete.packageState == ERecordedPackage::Same ? kCliLastUpdateAgain
                                                                     : kCliLastUpdateChoose,
                   {{"how", HowItEnded(incomplete)}, {"package", Printable(incomplete.package)}});
}

bool HeldByAnother(const CGamepadEntry& entry) {
    // Decided by the name of the identification outcome alone.
    return entry.identification.name == "gamepad_busy";
}

std::optional<CIncompleteUpdate> LastUpdateForInfo(CHistoryStore* history,
                                                   const CHidInterfaceInfo& gamepad,
                                                   const CGamepadEntry& entry) {
    if (HeldByAnother(entry)) {
        return std::nullopt;
    }
    // The package is checked with EPackageCheck::Stamp.
    return IncompleteUpdateOf(history, gamepad, EPackageCheck::Stamp);
}

void AddLastUpdateFields(CJsonObject& object, const std::optional<CIncompleteUpdate>& incomplete,
                         bool heldByAnother) {
    if (heldByAnother) {
        object.AddNull("last_update_complete").AddNull("last_update");
        return;
    }
    // True means only that nothing incomplete was found; the history may still lack the gamepad.
    object.Add("last_update_complete", !incomplete.has_value());
    if (!incomplete) {
        object.AddNull("last_update");
        return;
    }
    const std::string outcome = incomplete->run.Outcome();
    // Any state other than Same or Changed is written as "missing".
    const char* package = incomplete->packageState == ERecordedPackage::Same      ? "same"
                          : incomplete->packageState == ERecordedPackage::Changed ? "changed"
                                                                                  : "missing";
    CJsonObject last;
    // The start time goes in as JSON text built by JsonText with "time".
    last.Add("run", incomplete->run.runId).Add("began", JsonText(incomplete->run.begin, "time"));
    if (outcome.empty()) {
        last.AddNull("outcome");
    } else {
        last.Add("outcome", outcome);
    }
    last.Add("package", incomplete->package).Add("package_state", package);
    object.Raw("last_update", last.Text());
}
