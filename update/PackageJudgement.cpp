/*
 * Decides before anything is sent whether a package may go. A mismatched signature is checked
 * first, then the administrator's policy, then the run request's own allowances. The first refusal
 * found wins. It carries the policy setting behind it, or an empty setting when the refusal is not
 * the policy's.
 */
#include "update/PackageJudgement.h"

#include <algorithm>

namespace {

// An empty digest never counts as listed, so a package with no SHA-256 is neither blocked nor
// approved by a list.
bool Lists(const std::vector<std::string>& digests, const std::string& sha256) {
    return !sha256.empty() && std::find(digests.begin(), digests.end(), sha256) != digests.end();
}

CPackageVerdict ByPolicy(const CUpdatePolicy& policy, const CSignatureCheck& signature,
                         EImageAge age) {
    if (Lists(policy.blockedSha256, signature.sha256)) {
        return {ERunOutcome::BlockedPackage, "blocked_sha256"};
    }
    // Once an approved list is present, a package missing from it is refused, even when the list
    // itself is empty.
    if (policy.hasApprovedList && !Lists(policy.approvedSha256, signature.sha256)) {
        return {ERunOutcome::NotApproved, "approved_sha256"};
    }
    if (policy.requireSignature && signature.state == ESignatureState::NotSigned) {
        return {ERunOutcome::NotSigned, "require_signature"};
    }
    // NotSigned is tested first so a missing signature gets its own outcome. Any state other than
    // Signed then counts as untrusted.
    if (policy.requireSignature && signature.state != ESignatureState::Signed) {
        return {ERunOutcome::UntrustedSignature, "require_signature"};
    }
    if (!policy.allowOlder && age == EImageAge::Older) {
        return {ERunOutcome::OlderImage, "allow_older"};
    }
    return {};
}

}  // namespace

CPackageVerdict JudgeSending(const CRunRequest& request, const CSignatureCheck& signature,
                             EImageAge age) {
    if (signature.state == ESignatureState::Bad) {
        return {ERunOutcome::BadSignature, {}};
    }
    // Policy refusals come before the request's. An older image refused by the policy therefore
    // names allow_older, while one refused only by the request gets an empty setting.
    if (request.policy != nullptr) {
        if (const CPackageVerdict verdict = ByPolicy(*request.policy, signature, age);
            verdict.refusal != ERunOutcome::None) {
            return verdict;
        }
    }
    return {RefusalFor(age, request), {}};
}
