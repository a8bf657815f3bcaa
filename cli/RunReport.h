#pragma once

#include <string>

#include "Outcome.h"
#include "package/PackageSignature.h"
#include "update/ImageAge.h"
#include "update/RunOutcome.h"
#include "update/RunRequest.h"
#include "update/UpdateContext.h"

// What is known when an update run has ended, to tell the user how it went.
struct CRunFacts {
    ERunOutcome outcome = ERunOutcome::None;
    uint32_t productId = 0;  // what the run's identification reported
    const UpdateContext& context;
    std::string packagePath;
    bool interrupted = false;  // a stop signal arrived
    std::string lastBoxText;   // the last message box the run showed
};

// The exit code, the outcome's name and the message for a run's end.
COutcomeReport DescribeRun(const CRunFacts& facts);

// The report of a package that a plan refused for a gamepad before its run, with the image's
// version and the one the gamepad reported (packed as identification reports it), and the
// policy's setting that refused it with where it is set (empty: none did).
COutcomeReport DescribeRefusal(ERunOutcome refusal, const FirmwareHeader& image,
                               uint32_t deviceVersion, const std::string& setting = {},
                               const std::string& where = {});
