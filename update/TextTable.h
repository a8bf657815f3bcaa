#pragma once

#include <string>
#include <string_view>

// Indices of the program's texts (resource number = index + 238).
enum ETextIndex : int {
    kTextFileType = 3,
    kTextFirmwareUpgraded = 4,
    kTextNewFirmware = 5,
    kTextCaption = 6,
    kTextUsbUpdate = 12,
    kTextInstructions = 14,
    kTextAndCurrentIs = 15,
    kTextNotRecognized = 17,
    kTextUpdateIncomplete = 18,
    kTextStopUpdateQuestion = 19,
    kTextAccessDenied = 20,
    kTextNoFirmwareForModel = 21,
    kTextPackageUnreadable = 22,
    kTextAccessDeniedHint = 23,
    kTextSeveralGamepads = 24,
    kTextGamepadNotAnswering = 25,
    kTextModelNotSupported = 26,  // "{model}" stands for the product ID
    kTextGamepadGone = 27,
    kTextNotAPackage = 28,
    kTextNotARegularFile = 29,
    kTextPackageCutShort = 30,
    kTextImageEmpty = 31,
    kTextImagePastEndOfFile = 32,
    kTextImageAddressWraps = 33,
    kTextImageTooLarge = 34,
    kTextImageRefused = 35,      // "{status}" stands for the gamepad's status code
    kTextBeginStayedBusy = 374,  // {status}: the gamepad kept answering the begin with it
    kTextGamepadChanged = 375,   // {model}, {current}: the gamepad that answers now
    kTextPackageChanged = 36,
    kTextPackageCutAfterImage = 37,
    kTextGamepadBusy = 40,          // a second updater is refused
    kTextGamepadBusyTitle = 41,     // the title while another program updates the gamepad
    kTextTransferGuardReason = 42,  // why sleep, log-off and shutdown wait
    // Linux: a gamepad that may not be opened, by cause (see UdevAccess.h).
    kTextAccessRuleMissing = 43,
    kTextAccessNoSeat = 44,
    kTextAccessHeldElsewhere = 45,
    // Formats: the title with the gamepad's version, and the confirmation by which betas are
    // shown (printf conversions in the order of the arguments).
    kTextTitleFormat = 46,
    kTextTitleFormatBeta = 47,
    kTextConfirmFormat = 48,
    kTextConfirmFormatNewBeta = 49,
    kTextConfirmFormatCurrentBeta = 50,
    kTextConfirmFormatBothBeta = 51,
    // How a run ended, where no other text says it.
    kTextNotConfirmed = 52,
    kTextUpdateStopped = 53,
    kTextNotStarted = 54,
    kTextImageForOtherModel = 55,
    // The command line's own words: no gamepad found, waiting for one, progress without a bar.
    kTextNoGamepadFound = 56,
    kTextWaitingForGamepad = 57,
    kTextProgressLine = 58,
    // Several gamepads in update mode: the one the window updates, named by "{location}", and
    // how to update the others. kTextSeveralGamepads when the location is not known.
    kTextSeveralGamepadsAt = 72,
    // Several gamepads, and the one the window would update, at "{location}", is of a model
    // "{model}" that cannot be updated.
    kTextSeveralGamepadsUnsupported = 106,
    // The gamepad came back from the restart of an update with another version than the
    // image's: "{reported}" is what it reports, "{sent}" the image's.
    kTextOtherVersionAfterRestart = 92,
    // What screen readers say of the controls beside their texts.
    kTextProgressName = 102,
    kTextProgressDescription = 103,
    kTextUpdateButtonDescription = 104,
    // The file chooser's one filter: what the files are, with their pattern.
    kTextFirmwarePackages = 105,
    // The last update of the identified gamepad did not complete (the update history says so):
    // without the package, and with it named by "{package}" where the chooser opens.
    kTextLastUpdateIncomplete = 82,
    kTextLastUpdateIncompleteAt = 83,
    // The update history cannot be written, once per process; "{reason}" says why.
    kTextHistoryUnwritable = 85,
    // The confirmation's line for an image that is not newer than the gamepad's firmware, and
    // the refusals of one that the run was not asked to send ("{image}", "{current}").
    kTextSameFirmwareLine = 462,
    kTextOlderFirmwareLine = 463,
    kTextOlderImageRefused = 464,
    kTextAlreadyCurrentRefused = 465,
    // The package's signature in the confirmation ("{signer}", "{key}"), one that does not
    // match, and the administrator's policy: its refusals ("{setting}" in "{where}"), why it
    // cannot be used ("{reason}"), what it says, and its problems.
    kTextSignedBy = 466,
    kTextNotSigned = 467,
    kTextSignedUntrusted = 468,
    kTextBadSignature = 469,
    kTextPolicyNotSigned = 470,
    kTextPolicyUntrusted = 471,
    kTextPolicyNotApproved = 474,
    kTextPolicyBlocked = 475,
    kTextPolicyOlder = 476,
    kTextPolicyBroken = 477,
    kTextPolicySettings = 478,
    kTextPolicyNone = 479,
    kTextPolicyKeys = 480,
    kTextPolicyNoKeys = 481,
    kTextPolicyUnknownSetting = 482,
    kTextPolicyBadValue = 483,
    kTextPolicyNotKeyValue = 484,
    kTextPolicyUnreadable = 485,
    kTextPolicyNotAKey = 486,
    kTextPolicyFolderMissing = 487,
    kTextPolicyLine = 488,
    // Why the history's files are not used ("{path}"): a link, not a regular file, another
    // user's, no update records in it.
    kTextHistoryIsALink = 352,
    kTextHistoryNotAFile = 353,
    kTextHistoryAnotherUsers = 354,
    kTextHistoryNoRecords = 355,
    // Root writes the history for the user whose home it is ("{user}"), in "{file}".
    kTextHistoryWrittenAs = 356,
    // The history cannot be read; "{reason}" says why.
    kTextHistoryUnreadable = 357,
};

constexpr int kTextResourceBase = 238;

// Looks up resource `resourceNumber` in a text table in the format of res/texts.txt; empty
// when the table has no such entry.
std::string FindText(std::string_view table, int resourceNumber);

// The English table compiled into the program (res/texts.txt).
std::string_view BuiltInTextTable();

// The table of a language's catalogue ("de", "zh_CN"); the English one for "" or a language
// without a catalogue.
std::string_view TextTableFor(std::string_view language);

// Text `index` in the user's language (TextLanguage()), anew at each call; the English text
// where the catalogue lacks it or changed its placeholders; empty when the English table lacks
// it. Any thread.
std::string LoadText(int index);

// Text `resourceNumber` of `translations` when it keeps the placeholders of the same text in
// `english`, else the English one; empty when `english` lacks it.
std::string TranslatedText(std::string_view english, std::string_view translations,
                           int resourceNumber);
