#pragma once

#include <string>

#include "Outcome.h"
#include "app/UpdateDlg.h"

// What is known when an update run has ended, to tell the user how it went.
struct CRunFacts {
    ERunOutcome outcome = ERunOutcome::None;
    const CUpdateDlg& dialog;
    std::string packagePath;
    bool interrupted = false;  // a stop signal arrived
    std::string lastBoxText;   // the last message box the run showed
};

// The exit code, the outcome's name and the message for a run's end.
COutcomeReport DescribeRun(const CRunFacts& facts);
