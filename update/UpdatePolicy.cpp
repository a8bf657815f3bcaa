/*
 * Parses an administrator's update policy from a folder or from single settings, and turns it back
 * into text. LoadPolicyFolder reads policy.conf through ApplyPolicyText, which splits it into
 * lines and hands each `key = value` to ApplyPolicySetting, then reads the trusted keys with
 * ReadTrustedKeys. Each step reports a failure by putting a message in the policy's `problem` and
 * stopping, so nothing after the first mistake is read.
 */
#include "update/UpdatePolicy.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "package/PackageSignature.h"
#include "update/OutcomeText.h"
#include "update/TextTable.h"

namespace {

constexpr size_t kMaxPolicyFile = 1024 * 1024;
constexpr size_t kMaxKeyFile = 4096;

// Drops spaces, tabs and carriage returns at both ends, so CRLF files parse too; "  a = b\r" gives
// "a = b", and a line of only blanks gives an empty view.
std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Problem(int text, const std::string& where, std::string_view key = {},
                    std::string_view value = {}) {
    std::string message = WithPlaceholder(LoadText(text), "where", where);
    message = WithPlaceholder(message, "key", std::string(key));
    return WithPlaceholder(message, "value", std::string(value));
}

// Compares after ASCII lowercasing, so "YES" and "True" are accepted; on any other word `into`
// keeps its value and false is returned.
bool ParseBool(std::string_view value, bool& into) {
    std::string lower(value);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (lower == "true" || lower == "yes" || lower == "1") {
        into = true;
    } else if (lower == "false" || lower == "no" || lower == "0") {
        into = false;
    } else {
        return false;
    }
    return true;
}

// SHA-256 digests separated by commas or blanks, kept in lower case.
bool ParseDigests(std::string_view value, std::vector<std::string>& into) {
    // Digests are gathered apart and appended only when the whole value parses, so a bad value
    // adds none.
    std::vector<std::string> digests;
    std::string digest;
    // Running one past the end feeds a final comma that flushes the last digest; a run of 63 or 65
    // hex digits fails there, and repeated separators are skipped.
    for (size_t at = 0; at <= value.size(); ++at) {
        const char c = at < value.size() ? value[at] : ',';
        if (c == ',' || c == ' ' || c == '\t') {
            if (!digest.empty() && digest.size() != 64) {
                return false;
            }
            if (!digest.empty()) {
                digests.push_back(digest);
            }
            digest.clear();
        } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
            digest += c;
        } else if (c >= 'A' && c <= 'F') {
            digest += static_cast<char>(c + 32);
        } else {
            return false;
        }
    }
    into.insert(into.end(), digests.begin(), digests.end());
    return true;
}

std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

bool ApplyPolicySetting(CUpdatePolicy& policy, std::string_view key, std::string_view value,
                        std::string& problem) {
    bool valid = false;
    if (key == "require_signature") {
        valid = ParseBool(value, policy.requireSignature);
    } else if (key == "allow_older") {
        valid = ParseBool(value, policy.allowOlder);
    } else if (key == "approved_sha256") {
        // Set before parsing, so even an empty value makes an approved list, one with no digests
        // in it.
        policy.hasApprovedList = true;
        valid = ParseDigests(value, policy.approvedSha256);
    } else if (key == "blocked_sha256") {
        valid = ParseDigests(value, policy.blockedSha256);
    } else {
        problem = Problem(kTextPolicyUnknownSetting, problem, key);
        return false;
    }
    if (!valid) {
        problem = Problem(kTextPolicyBadValue, problem, key, value);
    }
    return valid;
}

bool ApplyPolicyText(CUpdatePolicy& policy, std::string_view text, std::string& problem) {
    size_t number = 0;
    // `number` counts every line, blank and comment lines too, so a message names the file's own
    // line; the last line needs no newline.
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        std::string_view line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::string where =
            WithPlaceholder(WithPlaceholder(LoadText(kTextPolicyLine), "file", policy.source),
                            "line", std::to_string(number));
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem = Problem(kTextPolicyNotKeyValue, where);
            return false;
        }
        problem = where;
        if (!ApplyPolicySetting(policy, Trimmed(line.substr(0, equals)),
                                Trimmed(line.substr(equals + 1)), problem)) {
            return false;
        }
    }
    problem.clear();
    return true;
}

bool ReadTrustedKeys(CUpdatePolicy& policy, const std::string& folder, std::string& problem) {
    policy.keysFolder = folder;
    std::error_code error;
    std::vector<std::filesystem::path> files;
    // With an error code, an iterator that cannot open the folder yields nothing, and the error is
    // judged after the loop.
    for (const auto& entry : std::filesystem::directory_iterator(PathOf(folder), error)) {
        if (entry.path().extension() == ".pub") {
            files.push_back(entry.path());
        }
    }
    if (error && error != std::errc::no_such_file_or_directory) {
        problem = Problem(kTextPolicyUnreadable, folder);
        return false;
    }
    // Sorted so the same files load in the same order; each key is named by its file's stem,
    // "release.pub" giving "release".
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        std::string text;
        bool missing = false;
        const std::optional<CMinisignKey> key =
            ReadSmallFile(Utf8Of(file), kMaxKeyFile, text, missing)
                ? ParseMinisignPublicKey(text, Utf8Of(file.stem()))
                : std::nullopt;
        // The first unreadable or malformed file stops the reading; keys before it stay in the
        // list.
        if (!key) {
            problem = Problem(kTextPolicyNotAKey, Utf8Of(file));
            return false;
        }
        policy.trustedKeys.push_back(*key);
    }
    return true;
}

CUpdatePolicy LoadPolicyFolder(const std::string& folder, bool required) {
    CUpdatePolicy policy;
    const std::filesystem::path root = PathOf(folder);
    // Both places are set before any check, so DescribePolicy can name them even when the folder
    // is missing.
    policy.source = Utf8Of(root / "policy.conf");
    policy.keysFolder = Utf8Of(root / "trusted-keys");
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) {
        // When not required, a missing folder is no policy, but something else at that path, such
        // as a plain file, is a problem.
        if (required || std::filesystem::exists(root, error)) {
            policy.problem = Problem(kTextPolicyFolderMissing, folder);
        }
        return policy;
    }
    std::string text;
    bool missing = false;
    // A missing policy.conf leaves the defaults and still reads the keys; an unreadable one stops
    // before them.
    if (ReadSmallFile(policy.source, kMaxPolicyFile, text, missing)) {
        policy.sourceFound = true;
        if (!ApplyPolicyText(policy, text, policy.problem)) {
            return policy;
        }
    } else if (!missing) {
        policy.problem = Problem(kTextPolicyUnreadable, policy.source);
        return policy;
    }
    ReadTrustedKeys(policy, policy.keysFolder, policy.problem);
    return policy;
}

bool IsSetBySystem(const CUpdatePolicy& system) {
    // A problem counts as set, so a broken system policy is kept and a user's folder cannot
    // replace it.
    return system.sourceFound || !system.trustedKeys.empty() || !system.problem.empty();
}

CUpdatePolicy PolicyInForce(CUpdatePolicy system, const char* folder) {
    // With nothing set at the system's places and KESTRIX_POLICY_DIR naming a folder, that folder
    // is loaded as required, so a wrong name becomes a problem.
    if (IsSetBySystem(system) || folder == nullptr || *folder == '\0') {
        return system;
    }
    return LoadPolicyFolder(folder);
}

std::string DescribePolicy(const CUpdatePolicy& policy) {
    if (!policy.problem.empty()) {
        return WithPlaceholder(LoadText(kTextPolicyBroken), "reason", policy.problem);
    }
    std::string text;
    // Lists are shown as counts: three approved digests read "approved_sha256 (3)"; the blocked
    // list appears only when it has entries.
    if (policy.sourceFound) {
        std::string settings = std::string("require_signature = ") +
                               (policy.requireSignature ? "true" : "false") +
                               ", allow_older = " + (policy.allowOlder ? "true" : "false");
        if (policy.hasApprovedList) {
            settings += ", approved_sha256 (" + std::to_string(policy.approvedSha256.size()) + ")";
        }
        if (!policy.blockedSha256.empty()) {
            settings += ", blocked_sha256 (" + std::to_string(policy.blockedSha256.size()) + ")";
        }
        text = WithPlaceholder(WithPlaceholder(LoadText(kTextPolicySettings), "settings", settings),
                               "where", policy.source);
    } else {
        text = WithPlaceholder(LoadText(kTextPolicyNone), "where", policy.source);
    }
    std::string keys;
    for (const CMinisignKey& key : policy.trustedKeys) {
        keys += (keys.empty() ? "" : ", ") + key.name + " (" + MinisignKeyIdText(key.id) + ")";
    }
    const int keysText = keys.empty() ? kTextPolicyNoKeys : kTextPolicyKeys;
    return text + "\n" +
           WithPlaceholder(WithPlaceholder(LoadText(keysText), "keys", keys), "folder",
                           policy.keysFolder);
}
