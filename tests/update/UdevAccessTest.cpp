/*
 * Checks how ReadAccessFacts judges, from a made-up root and environment, whether the udev rule is
 * in force and whether the user sits at a seat. Then checks which note AccessDeniedNoticeFor picks
 * from those facts: missing rule, no seat, or device held elsewhere. A second test checks what
 * each note's wording names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "common/TempFolder.h"
#include "update/TextTable.h"
#include "update/UdevAccess.h"

namespace {

// The rule as udev would find it under a made-up root, and the note the user then reads.
TEST(UdevAccess, NoteSaysWhatToDoForWhatIsFound) {
    // What lies under the rule's name in a rules folder: nothing, the rule, an empty file, or a
    // link to /dev/null.
    enum class ERule { None, Installed, Empty, ToDevNull };
    struct Case {
        const char* name;
        std::map<std::string, ERule> rules;  // folder under the root -> what lies there
        std::map<std::string, std::string> environment;
        bool ruleInstalled;
        bool atSeat;
        int notice;
    };
    const std::map<std::string, std::string> desktop = {{"XDG_SEAT", "seat0"}};
    // SSH variables without a seat mean not at the seat.
    const std::map<std::string, std::string> overSsh = {
        {"SSH_CONNECTION", "10.0.0.2 4 10.0.0.1 22"}, {"SSH_TTY", "/dev/pts/1"}};
    // When SSH variables appear alongside a seat, the SSH marks win: not at the seat.
    const std::map<std::string, std::string> sshFromDesktop = {{"XDG_SEAT", "seat0"},
                                                               {"SSH_CLIENT", "10.0.0.2 4 22"}};
    // A file in /etc with the rule's name masks the one in /usr/lib, whether it is empty or links
    // to /dev/null, so the rule counts as not installed.
    const Case cases[] = {
        {"no rule", {}, desktop, false, true, kTextAccessRuleMissing},
        {"no rule, over SSH", {}, overSsh, false, false, kTextAccessRuleMissing},
        {"packaged rule, over SSH",
         {{"/usr/lib/udev/rules.d", ERule::Installed}},
         overSsh,
         true,
         false,
         kTextAccessNoSeat},
        {"packaged rule, SSH in a desktop's environment",
         {{"/usr/lib/udev/rules.d", ERule::Installed}},
         sshFromDesktop,
         true,
         false,
         kTextAccessNoSeat},
        {"packaged rule, no seat",
         {{"/usr/lib/udev/rules.d", ERule::Installed}},
         {},
         true,
         false,
         kTextAccessNoSeat},
        {"packaged rule, at the seat",
         {{"/usr/lib/udev/rules.d", ERule::Installed}},
         desktop,
         true,
         true,
         kTextAccessHeldElsewhere},
        {"rule copied to /etc",
         {{"/etc/udev/rules.d", ERule::Installed}},
         desktop,
         true,
         true,
         kTextAccessHeldElsewhere},
        {"masked in /etc by /dev/null",
         {{"/etc/udev/rules.d", ERule::ToDevNull}, {"/usr/lib/udev/rules.d", ERule::Installed}},
         desktop,
         false,
         true,
         kTextAccessRuleMissing},
        {"masked in /etc by an empty file",
         {{"/etc/udev/rules.d", ERule::Empty}, {"/usr/lib/udev/rules.d", ERule::Installed}},
         desktop,
         false,
         true,
         kTextAccessRuleMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root for each case keeps one case's rule files out of the next.
        const CTempFolder root("kestrix-udev");
        ASSERT_TRUE(root.IsValid());
        for (const auto& [folder, rule] : c.rules) {
            // String concatenation, because the folders start with "/" and path operator/ with an
            // absolute path would discard the root.
            const std::filesystem::path dir = root.Path() + folder;
            std::filesystem::create_directories(dir);
            const std::filesystem::path file = dir / kUdevRuleName;
            if (rule == ERule::ToDevNull) {
                std::filesystem::create_symlink("/dev/null", file);
            } else {
                // Installed writes a comment line and Empty writes nothing, so file content is
                // what tells the two apart.
                std::ofstream(file) << (rule == ERule::Installed ? "# rule\n" : "");
            }
        }
        // Names absent from the case's environment read as empty strings, as if unset.
        const CAccessFacts facts = ReadAccessFacts(root.Path(), [&](const char* name) {
            const auto found = c.environment.find(name);
            return found != c.environment.end() ? found->second : std::string();
        });
        EXPECT_EQ(facts.ruleInstalled, c.ruleInstalled);
        EXPECT_EQ(facts.atSeat, c.atSeat);
        EXPECT_EQ(AccessDeniedNoticeFor(facts), c.notice);
    }
}

// Each note names the rule, and only the one for a missing rule tells how to install it.
TEST(UdevAccess, NotesNameTheRuleAndNoWindowsAdvice) {
    for (const int text : {kTextAccessRuleMissing, kTextAccessNoSeat, kTextAccessHeldElsewhere}) {
        SCOPED_TRACE(text);
        const std::string note = LoadText(text);
        EXPECT_NE(note.find(kUdevRuleName), std::string::npos);
        EXPECT_EQ(note.find("Windows"), std::string::npos);
        // Only the missing-rule note mentions udevadm.
        EXPECT_EQ(note.find("udevadm") != std::string::npos, text == kTextAccessRuleMissing);
    }
    // The general hint shown on denied access does not mention udev at all.
    EXPECT_EQ(LoadText(kTextAccessDeniedHint).find("udev"), std::string::npos);
}

}  // namespace
