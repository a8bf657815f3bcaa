#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "package/Minisign.h"

// An administrator's settings for which firmware may be installed, and the keys this computer
// trusts, read once when a program starts. A policy that could not be read (`problem` set)
// lets nothing be updated: a broken policy never means no policy.
struct CUpdatePolicy {
    bool requireSignature = false;  // require_signature
    bool allowOlder = true;         // allow_older
    bool hasApprovedList = false;   // approved_sha256 is set: only these packages
    std::vector<std::string> approvedSha256;
    std::vector<std::string> blockedSha256;  // blocked_sha256
    std::vector<CMinisignKey> trustedKeys;

    std::string source;        // where the settings are set: the file or the registry key
    bool sourceFound = false;  // false: nothing is set there (the defaults hold)
    std::string keysFolder;    // where the trusted keys are
    std::string problem;       // why the policy cannot be used; empty when it can
};

// Takes one setting, `key = value` (values of lists separated by commas or blanks, digests in
// hexadecimal of any case). `problem` says on the way in where the setting is written (a file's
// line, a registry value), for the message; false with `problem` replaced by that message for an
// unknown key or a bad value.
bool ApplyPolicySetting(CUpdatePolicy& policy, std::string_view key, std::string_view value,
                        std::string& problem);

// Takes the settings in the text of a policy file: lines `key = value`, `#` comments, blank
// lines. False with `problem` set (naming the line) on the first mistake.
bool ApplyPolicyText(CUpdatePolicy& policy, std::string_view text, std::string& problem);

// Reads every minisign public key ("*.pub") in `folder` into the policy's trusted keys; a
// folder that does not exist holds none. False with `problem` set for a file that is not a key.
bool ReadTrustedKeys(CUpdatePolicy& policy, const std::string& folder, std::string& problem);

// The policy in force (see PolicyInForce): the platform's places (/etc/kestrix-update/ on Linux;
// the registry's policy key and %ProgramData%\Kestrix Update\trusted-keys\ on Windows), or
// KESTRIX_POLICY_DIR's policy.conf and trusted-keys/ where those hold nothing. Never fails: a
// problem is in `problem`. In UpdatePolicy_posix.cpp and UpdatePolicy_win32.cpp.
CUpdatePolicy LoadUpdatePolicy();

// Whether the administrator has set anything at the system's places: settings, trusted keys,
// or a policy there that cannot be read.
bool IsSetBySystem(const CUpdatePolicy& system);

// The policy in force: `system` wherever the administrator has set anything, else the folder
// that KESTRIX_POLICY_DIR names (`folder`; null or empty: none) when it is set, else `system`.
// A user's environment may stand in for a policy where there is none, never switch one off.
CUpdatePolicy PolicyInForce(CUpdatePolicy system, const char* folder);

// The policy in `folder`: its policy.conf and trusted-keys/. A folder that does not exist is a
// problem when `required` (KESTRIX_POLICY_DIR names it), else no policy.
CUpdatePolicy LoadPolicyFolder(const std::string& folder, bool required = true);

// One paragraph for `info` and the window's About: where the policy is set and what it says, and
// the trusted keys; or why it cannot be used.
std::string DescribePolicy(const CUpdatePolicy& policy);
