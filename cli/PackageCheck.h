#pragma once

#include <string>

#include "Json.h"
#include "Outcome.h"
#include "package/PackageListing.h"
#include "package/PackageSignature.h"
#include "update/UpdateContext.h"
#include "update/UpdatePolicy.h"

// Why the package at `path` cannot be read at all, as one sentence; empty when it can.
std::string PackageOpenProblem(const std::string& path);
// Judges a package before any gamepad is looked for: one that cannot be read, a file that is
// no package, or a package none of whose images could be sent. Succeeded otherwise.
COutcomeReport JudgePackage(const std::string& path);
// What the user should know of a package that can be used, before any gamepad is looked for:
// that it is cut short, and which models it still serves. Empty for a whole package.
std::string PackageWarning(const std::string& path, const CPackageListing& listing);
// "{file} holds firmware only for models this updater does not support"; empty when it holds
// some for a supported model.
std::string OnlyOtherModels(const std::string& path, const CPackageListing& listing);
// The report for a package image that cannot be sent, in the words the window uses.
COutcomeReport ImageNotUsable(EImageProblem problem);
// The report for a file that is not a firmware package.
COutcomeReport NotAPackage(const std::string& path, const CPackageListing& listing);
// The signature beside the package (FILE.minisig), judged against the policy's trusted keys
// (none without a policy); Bad when the package cannot be read.
CSignatureCheck CheckSignatureOf(const std::string& path, const CUpdatePolicy* policy);
// What JSON says of a signature: its "state", the "signer" and the "key_id" (null when not
// known), and the package's "sha256".
CJsonObject SignatureJson(const CSignatureCheck& signature);
// After a transfer that failed: whether the package now ends before the image it was sending
// (cut short, or gone); succeeded when it still holds the whole image.
COutcomeReport CheckPackageStillWhole(const UpdateContext& context);
