#pragma once

#include <string>

#include "package/PackageSignature.h"
#include "update/ImageAge.h"
#include "update/RunOutcome.h"
#include "update/RunRequest.h"

// Why a package may not be sent, and the policy's setting that says so (empty: the request's
// own choice, or a signature that does not match, which is always refused).
struct CPackageVerdict {
    ERunOutcome refusal = ERunOutcome::None;  // None: it may be confirmed and sent
    std::string setting;
};

// One judgement for every front end, before anything is sent: a signature that does not match,
// then the policy's blocked and approved packages, its demand for a trusted signature and its
// word on older firmware, then what the request allows.
CPackageVerdict JudgeSending(const CRunRequest& request, const CSignatureCheck& signature,
                             EImageAge age);
