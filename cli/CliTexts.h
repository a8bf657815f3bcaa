#pragma once

// The command line's own texts by resource number (res/texts.txt); CliText() loads them. Each
// "{name}" in a text is filled in by the code that shows it. A list of words separated by tabs
// (labels, headings) is one text, so that a language sees them together; the code makes the
// columns as wide as the words need.
enum ECliText : int {
    // Help: "Usage:", the program's help with "{also}" for the platform's other help word, and
    // each command's description, options and exit codes with their outcomes. Option names, command
    // names, outcome
    // names and placeholders such as FILE are the same in every language.
    kCliUsage = 350,
    kCliHelpProgram = 351,
    kCliHelpAlso = 352,
    kCliHelpInfoAbout = 353,
    kCliHelpBusOption = 354,
    kCliHelpInfoOptions = 355,
    kCliHelpJsonResult = 356,
    kCliHelpInfoOutcomes = 357,
    kCliHelpInspect = 358,
    kCliHelpInspectOutcomes = 359,
    kCliHelpFlashAbout = 360,
    kCliHelpFlashOptions = 361,
    kCliHelpFlashJson = 362,
    kCliHelpFlashOutcomes = 363,
    // Usage errors, each one sentence after "kestrix-flash: ", then where to read the usage.
    kCliSeeHelp = 364,
    kCliWaitNotSeconds = 365,  // {option} {value}
    kCliNeedsDirectory = 366,  // {option}
    kCliNeedsDevice = 367,     // {option}
    kCliUnknownOption = 368,   // {option}
    kCliOptionBeforeCommand = 369,
    kCliNotAnOptionOf = 370,  // {option}, {command}
    kCliNeedsValue = 371,
    kCliTakesNoValue = 372,
    kCliUnexpectedArgument = 373,  // {argument}
    kCliOnePackageOnly = 374,
    kCliAllWithWatch = 375,
    kCliChoosesItself = 376,  // {option}: --all or --watch
    kCliWatchNeedsYes = 377,
    kCliCommandMissing = 379,
    kCliPackageMissing = 380,
    kCliWatchWithWait = 381,
    kCliUnknownCommand = 382,  // {command}
    // Standard output could not be written ({reason}): after a command that completed, or not.
    kCliStdoutFailedAfterSuccess = 383,
    kCliStdoutFailed = 384,
    // flash without a way to ask for its confirmation.
    kCliJsonNeedsYes = 385,
    kCliNoTerminalNeedsYes = 386,
    kCliNoSystemDevices = 387,
    // info: each gamepad's labels (separated by tabs), then its values in one column.
    kCliInfoLabels = 388,         // path, location, serial, identified, firmware, revision, model
    kCliNotKnown = 389,           // the location
    kCliNone = 390,               // the serial
    kCliModelSupported = 391,     // {model}
    kCliModelNotSupported = 392,  // {model}
    // Why a gamepad was not identified, after "Identified:".
    kCliNotIdentifiedSilent = 393,
    kCliNotIdentifiedDenied = 394,
    kCliNotIdentifiedLeft = 395,
    kCliNotIdentifiedBusy = 396,
    kCliOfGamepads = 397,  // {count} gamepads, then the {message} of the first not identified
    // info --watch: where a gamepad is, what it said, its path, and the counts at the end.
    kCliLocationIs = 398,  // {location}
    kCliLocationNotKnown = 399,
    kCliSerialIs = 400,  // {serial}
    kCliNoSerial = 401,
    kCliArrivalIdentified = 402,     // {place}, {version}, {revision}, {model}
    kCliArrivalNotIdentified = 403,  // {place}, {why}
    kCliAtPath = 404,                // {words}, {path}
    kCliWatchLabels = 405,           // present, arrived, left
    kCliInfoWatching = 406,
    kCliInfoStopped = 407,  // {arrivals}, {removals}: the texts below
    kCliOneArrival = 408,
    kCliArrivals = 409,
    kCliOneRemoval = 410,
    kCliRemovals = 411,
    // inspect: the package, its records under the headings (separated by tabs), and the
    // record taken for each model.
    kCliPackageSummary = 412,  // {file}, {size}, {count}
    kCliListingHeadings = 413,
    kCliYes = 414,
    kCliNo = 415,
    kCliUpdaterTakes = 416,
    kCliNoImage = 417,
    kCliRecord = 418,             // {index}
    kCliRecordNotUsable = 419,    // {index}
    kCliRecordIsNotUsable = 420,  // {index}, {why}
    kCliNotWellFormed = 421,      // {file}, {problem}
    // A package that cannot be read, is none, or was cut short during the update.
    kCliCannotReadPackage = 422,   // {file}, {why}
    kCliNotAPackageBecause = 423,  // {file}, {why}
    kCliNotAPackage = 424,         // {file}
    kCliNoImageHeaderFirst = 425,
    kCliPackageCutDuringUpdate = 426,  // {file}, {now}: the texts below, {needed}
    kCliPackageNoLongerReadable = 427,
    kCliPackageNowHas = 428,  // {size}
    // --device naming several gamepads: {name}, {count}, and {which}, made of the ways it names
    // each (path, location, serial of {path}; separated by tabs).
    kCliAmbiguousDevice = 429,
    kCliNamedBy = 430,
    // Why the gamepad at {path} was not identified.
    kCliGamepadBusyAt = 431,
    kCliAccessDeniedAt = 432,  // {path}, {advice}: the platform's text below
    kCliNotAnsweringAt = 433,
    kCliLeftBeforeIdentifiedAt = 434,
    // Waiting for the gamepad, and not finding it: at {device}, {within} the time waited.
    kCliStoppedWaiting = 435,
    kCliNotFoundAt = 436,      // {device}, {within}
    kCliNotFoundWithin = 437,  // {seconds}
    kCliWithin = 438,          // {seconds}
    kCliSeconds = 439,         // one second, several: "{count}", separated by a tab
    kCliGamepadsInUpdateMode = 440,
    kCliSeveralGamepads = 441,     // {count}
    kCliInstallUdevRule = 442,     // {rule}
    kCliCloseOtherPrograms = 443,  // Windows
    // flash: the gamepad found, the question, the transfer and its bar (a printf format), the
    // erasing before it and the restart after it.
    kCliGamepadWithFirmware = 444,  // {model}, {version}, {path}
    kCliUpdateNow = 445,
    kCliUpdating = 446,
    kCliRestartsWith = 447,  // {version}
    kCliBarFigures = 448,
    kCliErasing = 449,
    // flash: the check after the restart (the wait, and how it ended).
    kCliVerified = 450,  // {version}
    kCliNotBack = 451,
    kCliWaitStopped = 452,
    kCliOtherVersion = 453,   // {reported}, {sent}
    kCliWaitingForOne = 454,  // {seconds}
    kCliWaitingForAll = 455,  // {seconds}
    // The update history: info's last-update line, flash --again, the history command.
    kCliLastUpdateLabel = 460,
    kCliLastUpdateAgain = 461,
    kCliLastUpdateChoose = 462,
    kCliCutShort = 463,
    kCliEndedWith = 464,
    kCliNothingToRepeat = 465,
    kCliNothingToRepeatFor = 466,
    kCliRecordedPackageChanged = 467,
    kCliRecordedPackageMissing = 468,
    kCliSendingAgain = 469,
    kCliAgainIsOne = 470,
    kCliAgainNeedsHistory = 471,
    kCliAgainTakesNoFile = 472,
    kCliHelpInfoLastUpdate = 473,
    kCliHelpInfoNoHistory = 474,
    kCliHelpFlashAgain = 475,
    kCliHelpHistory = 476,
    kCliWhereWithSerial = 477,
    kCliHistoryLine = 478,
    kCliDidNotEnd = 479,
    kCliNotBackAfterRestart = 480,
    kCliCameBackWith = 481,
    kCliNoUpdatesRecorded = 482,
    kCliNoUpdatesRecordedFor = 483,
    kCliHistoryOff = 484,
    // flash --all: the plan's headings (separated by tabs) and a gamepad skipped ({why}), the
    // question for one or {count} gamepads, the start, the end of nothing sent or not confirmed.
    kCliPlanHeadings = 500,  // location, model, current, new
    kCliSkipped = 501,       // {why}
    kCliUpdateOneNow = 502,
    kCliUpdateManyNow = 503,  // {count}
    kCliNoneCanBeUpdated = 504,
    kCliNotConfirmedAll = 505,
    kCliUpdatingAll = 506,
    // flash --all: the summary, the gamepads that need another try ({gamepads}, a list).
    kCliSomeUpdated = 507,      // {updated}, {total}
    kCliNeedsAnotherTry = 508,  // {gamepads}
    kCliAllUpdated = 509,       // {count}
    // flash --all: each gamepad's state on its line, and its progress (printf formats: on a
    // terminal, and as lines elsewhere).
    kCliStateWaiting = 510,
    kCliStateErasing = 511,
    kCliStateUpdatedTo = 512,   // {version}
    kCliStateNotUpdated = 513,  // {outcome}
    kCliLineFigures = 514,
    kCliLineProgress = 515,
    kCliStoppingAll = 516,
    // Why a gamepad of several receives nothing: it changed, its model, the package.
    kCliGamepadChanged = 517,
    kCliModelNotSupportedSent = 518,  // {model}
    kCliNoFirmwareForModel = 519,     // {model}
    // flash --watch: the start, each gamepad's end after "{where}: ", and the tally at the end.
    kCliWatchingToUpdate = 520,
    kCliWatchUpdated = 521,     // {model}, {before}, {after}
    kCliWatchLeftAlone = 522,   // {why}: the text below or the outcome's message
    kCliWatchNotNewer = 523,    // {version}, {image}
    kCliWatchNotUpdated = 524,  // {why}
    kCliWatchTally = 525,       // {updated}, {left}, {failed}
    kCliStoppedWatching = 526,  // {tally}
    kCliPlugInAgain = 527,
    // flash: a warning, the time left after the bar's figures, stopping.
    kCliWarning = 530,      // {warning}
    kCliSecondsLeft = 531,  // {seconds}
    kCliStoppingOne = 532,
    // The virtual bus's errors (--bus).
    kCliBusMissing = 533,       // {directory}
    kCliBusNotDirectory = 534,  // {directory}
    kCliBusNotOffered = 535,
    // How lines and sentences are put together: a gamepad's line after its name, a list, a
    // sentence after another (some languages put no space between sentences).
    kCliDeviceLine = 536,      // {device}, {line}
    kCliListItem = 537,        // {list}, {item}
    kCliNextSentence = 538,    // {sentence}, {next}
    kCliPlaceAndSerial = 539,  // {location}, {serial}: where a gamepad is, and its serial
    // What a package serves: models this updater does not support only, or a package cut short
    // with whole images for some models; flash --again with several incomplete gamepads.
    kCliOnlyOtherModels = 600,     // {file}, {models}
    kCliCutShortServes = 601,      // {file}, {models}
    kCliSeveralToRepeat = 602,     // {count}
    kCliStoppedWaitingInfo = 603,  // info, which never sends anything
    kCliAnswersSlowly = 604,       // {rate} (kB/s), {ms} for each block, {usual} ms
    // The option that sends an image refused as older, or as the gamepad's own.
    kCliAllowOlderHint = 710,
    kCliAllowReinstallHint = 711,
    // inspect: the package's signature and SHA-256; info: the administrator's policy.
    kCliInspectSignature = 730,  // {signature}
    kCliInspectSha256 = 731,     // {sha256}

    // A package's tail of zeros after its last record: flash's warning, inspect's problem.
    kCliPaddingAfterImage = 610,  // {bytes}
    kCliPaddingProblem = 611,     // {offset}, {bytes}
};
