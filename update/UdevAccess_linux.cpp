/*
 * Works out why a present gamepad cannot be opened on Linux: ReadAccessFacts checks the udev
 * rule's folders under `root` and reads the session's variables, and AccessDeniedNoticeFor turns
 * those two facts into one text index.
 */
#include "update/UdevAccess.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "update/TextTable.h"

namespace {
// Only the first folder that holds the name counts; with root "/tmp/t" the first path tried is
// /tmp/t/etc/udev/rules.d/70-kestrix-gamepad.rules.
bool RuleInEffect(const std::string& root) {
    for (const char* folder : {"/etc/udev/rules.d/", "/run/udev/rules.d/", "/usr/lib/udev/rules.d/",
                               "/lib/udev/rules.d/"}) {
        const std::filesystem::path rule = root + folder + kUdevRuleName;
        std::error_code error;
        if (!std::filesystem::exists(rule, error)) {
            continue;
        }
        // The first one found is the one udev reads; empty or not a file, it masks the rule.
        return std::filesystem::is_regular_file(rule, error) &&
               std::filesystem::file_size(rule, error) > 0 && !error;
    }
    return false;
}

std::string SystemEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}
}  // namespace

CAccessFacts ReadAccessFacts(const std::string& root,
                             const std::function<std::string(const char*)>& environment) {
    // An empty function falls back to the process environment, where an unset variable reads as
    // empty.
    const auto variable = environment ? environment : SystemEnvironment;
    CAccessFacts facts;
    facts.ruleInstalled = RuleInEffect(root);
    facts.atSeat = !variable("XDG_SEAT").empty() && variable("SSH_CONNECTION").empty() &&
                   variable("SSH_CLIENT").empty() && variable("SSH_TTY").empty();
    return facts;
}

int AccessDeniedNoticeFor(const CAccessFacts& facts) {
    if (!facts.ruleInstalled) {
        return kTextAccessRuleMissing;
    }
    return facts.atSeat ? kTextAccessHeldElsewhere : kTextAccessNoSeat;
}
