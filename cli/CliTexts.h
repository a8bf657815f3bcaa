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
};
