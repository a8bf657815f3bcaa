// The administrator's policy file: its settings, and the mistakes that make it unusable.
#include "update/UpdatePolicy.h"

#include <gtest/gtest.h>

#include <fstream>

#include "MinisignTool.h"
#include "common/TempFolder.h"

namespace {

// 64 lowercase hex characters, the length of a SHA-256 digest in hex, so it passes as an
// `approved_sha256` value where "abc" does not.
const std::string kDigest(64, 'a');

// Each text goes through `ApplyPolicyText` on a fresh policy whose source is "policy.conf", so
// messages can be checked to carry the source and line number. The valid cases show what is
// tolerated: comments and blank lines, "no" as false, uppercase digests, a comma-separated list,
// and tabs and spaces around '=' with a trailing CR.
TEST(PolicyText, SettingsAndMistakes) {
    const struct {
        const char* text;
        bool valid;
        // Empty for the valid cases; `find("")` returns 0 on any string, so those cases only check
        // the return value.
        const char* problem;  // a part of the message
    } kCases[] = {
        {"# no settings\n\n", true, ""},
        {"require_signature = true\nallow_older = no\n", true, ""},
        {"approved_sha256 = AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA, "
         "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n",
         true, ""},
        {"  blocked_sha256=\t"
         "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc  \r\n",
         true, ""},
        {"allow_older = true\nrequire_signatures = true\n", false,
         "policy.conf, line 2: 'require_signatures' is not a setting"},
        {"require_signature = maybe\n", false,
         "line 1: 'maybe' is not a valid value of require_signature"},
        {"approved_sha256 = abc\n", false, "'abc' is not a valid value of approved_sha256"},
        {"require_signature\n", false, "line 1: the line is not of the form key = value"},
    };
    for (const auto& c : kCases) {
        CUpdatePolicy policy;
        policy.source = "policy.conf";
        std::string problem;
        // The policy text is printed on failure, so the failing case can be told apart.
        EXPECT_EQ(ApplyPolicyText(policy, c.text, problem), c.valid) << c.text;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
    // A second, default-constructed policy checks the values stored: "yes" and "0" are accepted
    // booleans, and an empty `blocked_sha256` leaves its list empty rather than being a mistake.
    CUpdatePolicy policy;
    std::string problem;
    ASSERT_TRUE(ApplyPolicyText(policy,
                                "require_signature = yes\nallow_older = 0\napproved_sha256 = " +
                                    kDigest + "\nblocked_sha256 =\n",
                                problem));
    EXPECT_TRUE(policy.requireSignature);
    EXPECT_FALSE(policy.allowOlder);
    // `hasApprovedList` is set once `approved_sha256` appears, apart from the digests themselves.
    EXPECT_TRUE(policy.hasApprovedList);
    EXPECT_EQ(policy.approvedSha256, std::vector<std::string>{kDigest});
    EXPECT_TRUE(policy.blockedSha256.empty());
}

// Binary and truncating, so the bytes land exactly as given; the temporary stream flushes and
// closes at the end of the statement.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A folder such as KESTRIX_POLICY_DIR names: its policy.conf and its trusted keys. A broken
// one is never taken for no policy.
TEST(PolicyFolder, ReadsTheFileAndTheKeysOrSaysWhyNot) {
    CTempFolder dir;
    const std::string keys = dir.File("trusted-keys");
    // The keys folder is made through the shell, with the path in single quotes.
    ASSERT_EQ(std::system(("mkdir '" + keys + "'").c_str()), 0);
    ASSERT_TRUE(MinisignTool::MakeKeyPair(keys, "vendor"));
    // Removing `vendor.key` leaves the public half alone, so the folder yields exactly one trusted
    // key, named "vendor".
    std::remove((keys + "/vendor.key").c_str());
    WriteAll(dir.File("policy.conf"), "require_signature = true\n");

    const CUpdatePolicy policy = LoadPolicyFolder(dir.Path());
    EXPECT_EQ(policy.problem, "");
    EXPECT_TRUE(policy.sourceFound);
    EXPECT_TRUE(policy.requireSignature);
    ASSERT_EQ(policy.trustedKeys.size(), 1u);
    EXPECT_EQ(policy.trustedKeys[0].name, "vendor");
    // `DescribePolicy` writes the setting back in the same key = value form.
    EXPECT_NE(DescribePolicy(policy).find("require_signature = true"), std::string::npos);

    // One `.pub` file that does not parse makes the whole folder a problem naming that file; it is
    // not skipped.
    WriteAll(keys + "/broken.pub", "untrusted comment: x\nnot a key\n");
    EXPECT_NE(LoadPolicyFolder(dir.Path()).problem.find("broken.pub is not a minisign public key"),
              std::string::npos);
    std::remove((keys + "/broken.pub").c_str());
    // With the broken key gone, a bad value in policy.conf reaches `problem`, and the value is
    // quoted in it.
    WriteAll(dir.File("policy.conf"), "allow_older = perhaps\n");
    EXPECT_NE(LoadPolicyFolder(dir.Path()).problem.find("perhaps"), std::string::npos);
    // Called with only the path, a folder that does not exist is a problem; the call below with
    // false makes it no policy instead.
    EXPECT_NE(LoadPolicyFolder(dir.File("none")).problem, "");
    // Without the folder where a system keeps it, there is no policy, and nothing wrong.
    const CUpdatePolicy none = LoadPolicyFolder(dir.File("none"), false);
    EXPECT_EQ(none.problem, "");
    EXPECT_FALSE(none.sourceFound);
}

// KESTRIX_POLICY_DIR stands in where the administrator has set nothing; anything set at the
// system's places holds, so that a user's environment cannot switch a policy off.
TEST(PolicyInForce, TheSystemsPolicyHoldsWhereverItSetsAnything) {
    CTempFolder dir;
    WriteAll(dir.File("policy.conf"), "allow_older = true\n");
    CUpdatePolicy settings;
    // `sourceFound` with one setting counts as the system having set something.
    settings.sourceFound = true;
    settings.requireSignature = true;
    CUpdatePolicy keysOnly;
    // One default-constructed key is enough to count as set, with no policy file found.
    keysOnly.trustedKeys.emplace_back();
    CUpdatePolicy broken;
    // A problem alone also counts, so a broken system policy is not replaced by the folder.
    broken.problem = "bad value";
    const struct {
        const char* name;
        CUpdatePolicy system;
        bool fromSystem;
    } kCases[] = {
        {"nothing set by the system", CUpdatePolicy{}, false},
        {"settings", settings, true},
        {"trusted keys alone", keysOnly, true},
        {"a policy that cannot be used", broken, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The copy gets a source name, so the result shows whether the system policy or the
        // folder's was chosen.
        CUpdatePolicy system = c.system;
        system.source = "the system's places";
        const CUpdatePolicy inForce = PolicyInForce(system, dir.Path().c_str());
        // The fallback carries the folder's source, so the sources match only when the system
        // policy was kept.
        EXPECT_EQ(inForce.source == system.source, c.fromSystem) << inForce.source;
        // The fallback case has an empty system problem and a valid folder, so `problem` stays
        // empty there too.
        EXPECT_EQ(inForce.problem, system.problem);
        if (!c.fromSystem) {
            // The fallback read `dir`: found, and `requireSignature` stays false because its file
            // sets only `allow_older`.
            EXPECT_TRUE(inForce.sourceFound);
            EXPECT_FALSE(inForce.requireSignature);
        }
        // With no folder, or an empty name, the system policy is returned as it is, even when it
        // is empty.
        EXPECT_EQ(PolicyInForce(system, nullptr).source, system.source);
        EXPECT_EQ(PolicyInForce(system, "").source, system.source);
    }
}

}  // namespace
