#pragma once

// The command line's own texts by resource number (res/texts.txt); CliText() loads them. Each
// "{name}" in a text is filled in by the code that shows it.
enum ECliText : int {
    // Help: "Usage:", the program's help with "{also}" for the platform's other help word, and
    // each command's description, options and outcomes. Option names, command names, outcome
    // names and placeholders such as FILE are the same in every language.
    kCliUsage = 350,
    kCliHelpProgram = 351,
    kCliHelpAlso = 352,
    kCliHelpInfoAbout = 353,
    kCliHelpBusOption = 354,
    kCliHelpInfoOptions = 355,
    kCliHelpJsonResult = 356,
    kCliHelpOutcomesHeading = 357,
    kCliHelpInfoOutcomes = 358,
    kCliHelpInspect = 359,
    kCliHelpInspectOutcomes = 360,
    kCliHelpFlashAbout = 361,
    kCliHelpFlashOptions = 362,
    kCliHelpFlashJson = 363,
    kCliHelpFlashOutcomes = 364,
    kCliHelpFlashOutcomesUsage = 365,
    // Usage errors, each one sentence after "kestrix-flash: ", then where to read the usage.
    kCliSeeHelp = 366,
    kCliWaitNotSeconds = 367,  // {value}
    kCliNeedsDirectory = 368,  // {option}
    kCliNeedsDevice = 369,     // {option}
    kCliUnknownOption = 370,   // {option}
    kCliOptionBeforeCommand = 371,
    kCliNotAnOptionOf = 372,  // {option}, {command}
    kCliNeedsValue = 373,
    kCliTakesNoValue = 374,
    kCliUnexpectedArgument = 375,  // {argument}
    kCliOnePackageOnly = 376,
    kCliAllWithWatch = 377,
    kCliChoosesItself = 378,  // {option}: --all or --watch
    kCliWatchNeedsYes = 379,
    kCliAllowOlderAlone = 380,
    kCliCommandMissing = 381,
    kCliPackageMissing = 382,
    kCliWatchWithWait = 383,
    kCliUnknownCommand = 384,  // {command}
    // Standard output could not be written ({reason}): after a command that completed, or not.
    kCliStdoutFailedAfterSuccess = 385,
    kCliStdoutFailed = 386,
    // flash without a way to ask for its confirmation.
    kCliJsonNeedsYes = 387,
    kCliNoTerminalNeedsYes = 388,
    kCliNoSystemDevices = 389,
    // info: each gamepad's labels, then its values in one column.
    kCliLabelPath = 390,
    kCliLabelLocation = 391,
    kCliLabelSerial = 392,
    kCliLabelIdentified = 393,
    kCliLabelFirmware = 394,
    kCliLabelRevision = 395,
    kCliLabelModel = 396,
    kCliNotKnown = 397,           // the location
    kCliNone = 398,               // the serial
    kCliModelSupported = 399,     // {model}
    kCliModelNotSupported = 400,  // {model}
    // Why a gamepad was not identified, after "Identified:".
    kCliNotIdentifiedSilent = 401,
    kCliNotIdentifiedDenied = 402,
    kCliNotIdentifiedLeft = 403,
    kCliNotIdentifiedBusy = 404,
    kCliOfGamepads = 405,  // {count} gamepads, then the {message} of the first not identified
    // info --watch: where a gamepad is, what it said, its path, and the counts at the end.
    kCliLocationIs = 406,  // {location}
    kCliLocationNotKnown = 407,
    kCliSerialIs = 408,  // {serial}
    kCliNoSerial = 409,
    kCliArrivalIdentified = 410,     // {place}, {version}, {revision}, {model}
    kCliArrivalNotIdentified = 411,  // {place}, {why}
    kCliAtPath = 412,                // {words}, {path}
    kCliPresent = 413,
    kCliArrived = 414,
    kCliLeft = 415,
    kCliInfoWatching = 416,
    kCliInfoStopped = 417,  // {arrivals}, {removals}: the texts below
    kCliOneArrival = 418,
    kCliArrivals = 419,
    kCliOneRemoval = 420,
    kCliRemovals = 421,
    // inspect: the package, its records under the headings (separated by tabs), and the
    // record taken for each model.
    kCliPackageSummary = 422,  // {file}, {size}, {count}
    kCliListingHeadings = 423,
    kCliYes = 424,
    kCliNo = 425,
    kCliUpdaterTakes = 426,
    kCliNoImage = 427,
    kCliRecord = 428,             // {index}
    kCliRecordNotUsable = 429,    // {index}
    kCliRecordIsNotUsable = 430,  // {index}, {why}
    kCliNotWellFormed = 431,      // {file}, {problem}
};
