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
    kTextImageRefused = 35,  // "{status}" stands for the gamepad's status code
    kTextPackageChanged = 36,
    kTextPackageCutAfterImage = 37,
    kTextGamepadBusy = 40,          // a second updater is refused
    kTextGamepadBusyTitle = 41,     // the title while another program updates the gamepad
    kTextTransferGuardReason = 42,  // why sleep, log-off and shutdown wait
    // Linux: a gamepad that may not be opened, by cause (see UdevAccess.h).
    kTextAccessRuleMissing = 43,
    kTextAccessNoSeat = 44,
    kTextAccessHeldElsewhere = 45,
    // Several gamepads in update mode: the one the window updates, named by "{location}", and
    // how to update the others. kTextSeveralGamepads when the location is not known.
    kTextSeveralGamepadsAt = 72,
    // What screen readers say of the controls beside their texts.
    kTextProgressName = 102,
    kTextProgressDescription = 103,
    kTextUpdateButtonDescription = 104,
};

constexpr int kTextResourceBase = 238;

// Looks up resource `resourceNumber` in a text table in the format of res/texts.txt; empty
// when the table has no such entry.
std::string FindText(std::string_view table, int resourceNumber);

// The table compiled into the program.
std::string_view BuiltInTextTable();

// Text `index` of the built-in table, anew at each call; empty when the table lacks it. Any
// thread.
std::string LoadText(int index);
