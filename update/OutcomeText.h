#pragma once

#include <cstdint>
#include <string>

#include "package/FirmwarePackage.h"
#include "update/RunOutcome.h"

// What a run's message may name besides its outcome.
struct COutcomeDetails {
    uint32_t productId = 0;      // the connected gamepad's model
    uint16_t refusalStatus = 0;  // the gamepad's status when it refused the begin
    EImageProblem imageProblem = EImageProblem::None;
    uint32_t imageVersion = 0;   // the image's version word (version low, beta high)
    uint32_t deviceVersion = 0;  // the gamepad's firmware, packed as identification reports it
    std::string setting;         // the policy's setting that refused the package (empty: none did)
    std::string where;           // where that setting is set
    std::string reason;          // why the policy cannot be used
};

// Each outcome's stable English name, for scripts (the command line's "outcome").
const char* OutcomeName(ERunOutcome outcome);

// Each outcome in the user's words, the same for every front end; empty for a success.
std::string OutcomeMessage(ERunOutcome outcome, const COutcomeDetails& details);

// `text` with "{name}" replaced by `value` (the first one; `text` as it is when it has none).
std::string WithPlaceholder(std::string text, const std::string& name, const std::string& value);
