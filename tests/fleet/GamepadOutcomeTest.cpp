/*
 * Checks the outcome rules: each outcome maps to an exit-code class, and WorstOf picks the outcome
 * with the highest class. WorstOf keeps the first among equals and gives Updated for an empty
 * list. NeedsAnotherTry and LeftAlone separate outcomes worth retrying from those that will not
 * change.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fleet/GamepadOutcome.h"

namespace {

// A default-constructed outcome is the successful one, class 0.
const CGamepadOutcome kUpdated{};
const CGamepadOutcome kNoImage{EGamepadOutcome::NoImageForModel};
const CGamepadOutcome kUnsupported{EGamepadOutcome::ModelNotSupported};
const CGamepadOutcome kBusy{EGamepadOutcome::Busy};
// RunEnded outcomes carry the run's own result as a second field, and that field decides their
// class.
const CGamepadOutcome kCutShort{EGamepadOutcome::RunEnded, ERunOutcome::TransferFailed};
const CGamepadOutcome kStopped{EGamepadOutcome::RunEnded, ERunOutcome::Stopped};
const CGamepadOutcome kCancelled{EGamepadOutcome::RunEnded, ERunOutcome::ConfirmationCancelled};
const CGamepadOutcome kCutPackage{EGamepadOutcome::RunEnded, ERunOutcome::PackageCutShort};
const CGamepadOutcome kOtherVersion{EGamepadOutcome::OtherVersion};

TEST(GamepadOutcome, TheWorstIsTheOneOfTheHighestExitCode) {
    struct CCase {
        std::vector<CGamepadOutcome> outcomes;
        CGamepadOutcome worst;
    };
    // Traced: {kStopped, kCancelled, kNoImage} has classes 1, 3 and 2, giving kCancelled.
    // {kCancelled, kBusy, kCutShort} has 3, 4 and 1, giving kBusy.
    const CCase cases[] = {
        {{}, kUpdated},
        {{kUpdated, kUpdated}, kUpdated},
        // A package problem (2) before a gamepad problem (1), in either order.
        {{kNoImage, kUnsupported}, kNoImage},
        {{kUnsupported, kNoImage}, kNoImage},
        {{kCutShort, kCutPackage, kUpdated}, kCutPackage},
        {{kStopped, kCancelled, kNoImage}, kCancelled},
        {{kCancelled, kBusy, kCutShort}, kBusy},
        // Of equals, the first.
        {{kUpdated, kStopped, kCutShort, kOtherVersion}, kStopped},
    };
    for (const CCase& test : cases) {
        // The streamed size tells which row failed.
        EXPECT_EQ(WorstOf(test.outcomes), test.worst) << "of " << test.outcomes.size();
    }
}

TEST(GamepadOutcome, ClassesAreTheExitCodes) {
    struct CCase {
        CGamepadOutcome outcome;
        int exitCode;
    };
    // Classes as the table sets them: 0 updated, 1 a gamepad problem, 2 a package problem, 3 a
    // cancelled confirmation, 4 busy. RunEnded with no run result still lands in class 1.
    const CCase cases[] = {
        {kUpdated, 0},
        {kUnsupported, 1},
        {kCutShort, 1},
        {kOtherVersion, 1},
        {{EGamepadOutcome::Changed}, 1},
        {{EGamepadOutcome::RunEnded, ERunOutcome::None}, 1},
        {kNoImage, 2},
        {{EGamepadOutcome::RunEnded, ERunOutcome::NotAPackage}, 2},
        {kCancelled, 3},
        // Refused as older or as its own firmware: the package is not for it, as flash says.
        {{EGamepadOutcome::NotNewer, ERunOutcome::OlderImage}, 2},
        {{EGamepadOutcome::NotNewer, ERunOutcome::AlreadyCurrent}, 2},
        {kBusy, 4},
        {{EGamepadOutcome::RunEnded, ERunOutcome::GamepadBusy}, 4},
    };
    for (const CCase& test : cases) {
        EXPECT_EQ(static_cast<int>(ClassOf(test.outcome)), test.exitCode)
            << static_cast<int>(test.outcome.kind) << "/" << static_cast<int>(test.outcome.run);
    }
}

TEST(GamepadOutcome, AnotherTryOnlyWhereItMaySucceed) {
    struct CCase {
        CGamepadOutcome outcome;
        bool retry;
        bool leftAlone;
    };
    // No row has both flags set. kUpdated and NotRecognized have neither, so they are neither
    // retried nor counted as left alone.
    const CCase cases[] = {
        {kUpdated, false, false},
        {kNoImage, false, true},
        {kUnsupported, false, true},
        {{EGamepadOutcome::NotNewer, ERunOutcome::OlderImage}, false, true},
        {{EGamepadOutcome::RunEnded, ERunOutcome::ProductNotSupported}, false, true},
        {{EGamepadOutcome::RunEnded, ERunOutcome::NoRecordForProduct}, false, true},
        {{EGamepadOutcome::RunEnded, ERunOutcome::NotRecognized}, false, false},
        {kCutShort, true, false},
        {kStopped, true, false},
        {kBusy, true, false},
        {{EGamepadOutcome::NotAnswering}, true, false},
        {kOtherVersion, true, false},
        {{EGamepadOutcome::Changed}, true, false},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.outcome.kind));
        SCOPED_TRACE(static_cast<int>(test.outcome.run));
        EXPECT_EQ(NeedsAnotherTry(test.outcome), test.retry);
        EXPECT_EQ(LeftAlone(test.outcome), test.leftAlone);
    }
}

}  // namespace
