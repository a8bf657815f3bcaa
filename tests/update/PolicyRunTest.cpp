// What the window's run does with a package's signature and the administrator's policy: the
// confirmation names the signer; every refusal says which setting refused it and sends nothing.
#include <fstream>
#include <iterator>

#include "MinisignTool.h"
#include "UpdateFixture.h"
#include "common/Sha256.h"
#include "update/RunRequest.h"

namespace {

// How the package is treated before the run: left unsigned, signed with the trusted key, signed
// with the untrusted key, or signed with the trusted key and then rewritten so that the signature
// no longer matches its bytes.
enum class ESigned { No, ByVendor, ByStranger, ThenChanged };

// One row of the parameter table. The policy callback receives the hex digest of the package as
// written, so a row can put that exact package in the approved or blocked list.
struct CPolicyCase {
    const char* name;
    ESigned sign;
    uint16_t version;  // the gamepad has 1.23
    std::function<void(CUpdatePolicy&, const std::string& sha256)> policy;
    ERunOutcome outcome;
    std::string shown;  // a part of the box the run showed
};

// Lets gtest print a case by its name instead of dumping its bytes when a parameterised test
// fails.
void PrintTo(const CPolicyCase& c, std::ostream* os) {
    *os << c.name;
}

// Reads the whole file in binary and returns its hex SHA-256. A file that cannot be opened reads
// as no bytes, so it yields the digest of an empty input.
std::string Sha256Of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CSha256 hash;
    hash.Update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return CSha256::Hex(hash.Final());
}

class PolicyRun : public UpdateFixture, public ::testing::WithParamInterface<CPolicyCase> {};

TEST_P(PolicyRun, JudgesBeforeAnythingIsSent) {
    const CPolicyCase& c = GetParam();
    // Both key pairs go into the same temporary folder. Pruning the loaded keys below leaves the
    // stranger's signature well formed but untrusted.
    ASSERT_TRUE(MinisignTool::MakeKeyPair(m_dir.Path(), "vendor"));
    ASSERT_TRUE(MinisignTool::MakeKeyPair(m_dir.Path(), "stranger"));
    CUpdatePolicy policy;
    // The refusal boxes quote where the setting came from; kWhere repeats this path so the
    // expected texts match.
    policy.source = "/etc/kestrix-update/policy.conf";
    policy.sourceFound = true;
    ASSERT_TRUE(ReadTrustedKeys(policy, m_dir.Path(), policy.problem));
    // Only the vendor's key is trusted.
    std::erase_if(policy.trustedKeys, [](const CMinisignKey& k) { return k.name != "vendor"; });

    m_package.Add(0x1A5C, 100, c.version);
    ASSERT_TRUE(m_package.Write(m_packagePath));
    // Signing after the write makes the signature cover the bytes now on disk.
    if (c.sign != ESigned::No) {
        const char* key = c.sign == ESigned::ByStranger ? "stranger.key" : "vendor.key";
        ASSERT_TRUE(MinisignTool::Sign(m_packagePath, m_dir.File(key), false));
    }
    // RunUpdate writes m_package to the same path again before the click. Swapping in a record
    // with other bytes therefore leaves the file on disk no longer matching the signature made
    // above.
    if (c.sign == ESigned::ThenChanged) {
        m_package = CPackageWriter();
        m_package.Add(0x1A5C, 100, c.version, 0, 0x1000, 9);  // other bytes
    }
    // The digest is taken from the file written above. In every row that uses it, RunUpdate
    // rewrites the same writer's records, so the digest still describes what the run reads.
    c.policy(policy, Sha256Of(m_packagePath));
    StartGamepad();
    StartDialog();
    // The policy is passed by pointer; it lives on this test's stack until the run has ended.
    m_harness->OnWindowThread([&] { m_harness->dialog().SetRunRequest({true, true, &policy}); });
    RunUpdate(m_packagePath);
    const auto events = RunEvents();
    EXPECT_EQ(m_harness->dialog().LastRunOutcome(), c.outcome);
    // rfind with position 0 is a prefix test, so only box events count, and one of them must
    // contain the row's fragment. On failure all events are printed.
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const std::string& e) {
        return e.rfind("box:", 0) == 0 && e.find(c.shown) != std::string::npos;
    })) << ::testing::PrintToString(events);
    // Begin goes out exactly once when the run succeeds and never on any refusal, so every
    // judgement must come before the transfer starts.
    EXPECT_EQ(CountCommand(CMD_BEGIN), c.outcome == ERunOutcome::Succeeded ? 1u : 0u);
}

const auto kNoPolicy = [](CUpdatePolicy&, const std::string&) {};
const auto kRequireSignature = [](CUpdatePolicy& p, const std::string&) {
    p.requireSignature = true;
};
const std::string kWhere = "in /etc/kestrix-update/policy.conf";

// Without require_signature, an untrusted signer still succeeds; with it, the same package is
// refused as UntrustedSignature. Version 105 is shown as 1.05 against the gamepad's 1.23. A policy
// carrying a problem refuses even a vendor-signed package.
const CPolicyCase kPolicyCases[] = {
    {"Unsigned", ESigned::No, 257, kNoPolicy, ERunOutcome::Succeeded,
     "and current is 1.23\nNot signed.\n"},
    {"Signed", ESigned::ByVendor, 257, kRequireSignature, ERunOutcome::Succeeded,
     "and current is 1.23\nSigned by vendor.\n"},
    {"SignedByAnUntrustedKey", ESigned::ByStranger, 257, kNoPolicy, ERunOutcome::Succeeded,
     "Signed by a key that this computer does not trust"},
    {"Tampered", ESigned::ThenChanged, 257, kNoPolicy, ERunOutcome::BadSignature,
     "does not match it"},
    {"UnsignedRefused", ESigned::No, 257, kRequireSignature, ERunOutcome::NotSigned,
     "is not signed, and the administrator's policy allows only packages signed by a trusted "
     "key (require_signature " +
         kWhere + ")"},
    {"UntrustedRefused", ESigned::ByStranger, 257, kRequireSignature,
     ERunOutcome::UntrustedSignature, "(require_signature " + kWhere + ")"},
    {"NotApproved", ESigned::No, 257,
     [](CUpdatePolicy& p, const std::string&) {
         // Setting the flag makes the approved list apply, so a package whose digest the list does
         // not hold is refused.
         p.hasApprovedList = true;
         p.approvedSha256 = {std::string(64, '0')};
     },
     ERunOutcome::NotApproved, "(approved_sha256 " + kWhere + ")"},
    {"Approved", ESigned::No, 257,
     [](CUpdatePolicy& p, const std::string& sha256) {
         // The list holds exactly this package's digest, so the run passes on to the confirmation.
         p.hasApprovedList = true;
         p.approvedSha256 = {sha256};
     },
     ERunOutcome::Succeeded, "New firmware 2.57"},
    {"Blocked", ESigned::ByVendor, 257,
     [](CUpdatePolicy& p, const std::string& sha256) { p.blockedSha256 = {sha256}; },
     ERunOutcome::BlockedPackage, "(blocked_sha256 " + kWhere + ")"},
    {"OlderRefusedByPolicy", ESigned::No, 105,
     [](CUpdatePolicy& p, const std::string&) { p.allowOlder = false; }, ERunOutcome::OlderImage,
     "(1.05) is older than the one on the gamepad (1.23), and the administrator's policy does "
     "not allow older firmware (allow_older " +
         kWhere + ")"},
    {"BrokenPolicy", ESigned::ByVendor, 257,
     [](CUpdatePolicy& p, const std::string&) { p.problem = "policy.conf, line 3: nonsense."; },
     ERunOutcome::PolicyUnusable,
     "The administrator's policy cannot be used: policy.conf, line 3: nonsense."},
};

// Each row becomes its own test named after the case, for example Tampered.
INSTANTIATE_TEST_SUITE_P(Cases, PolicyRun, ::testing::ValuesIn(kPolicyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
