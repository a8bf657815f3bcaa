/*
 * Turns a history reason into its text in the user's language, with the path filled into that
 * text's path placeholder.
 */
#include "history/HistoryReasons.h"

#include "update/OutcomeText.h"
#include "update/TextTable.h"

std::string HistoryReason(EHistoryReason reason, const std::string& path) {
    // NotAFile has no case of its own; the starting text serves it.
    int text = kTextHistoryNotAFile;
    switch (reason) {
        case EHistoryReason::Link:
            text = kTextHistoryIsALink;
            break;
        case EHistoryReason::NotAFile:
            break;
        case EHistoryReason::AnotherUsers:
            text = kTextHistoryAnotherUsers;
            break;
        case EHistoryReason::NoRecords:
            text = kTextHistoryNoRecords;
            break;
    }
    return WithPlaceholder(LoadText(text), "path", path);
}
