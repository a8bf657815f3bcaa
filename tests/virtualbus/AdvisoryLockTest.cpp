/*
 * Checks how CAdvisoryLock::Take grants claims on one lock file: two claims coexist only when both
 * are shared, a claim ends with the process that held it, and a file that cannot be opened reports
 * why. The parameterised suite runs each LockCase row as its own test, named after the row through
 * the instantiation's name generator and PrintTo. Each test works in a fresh temporary folder, so
 * no lock file carries over between cases.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/TempFolder.h"
#include "device/AdvisoryLock.h"

// The claim that the POSIX backends take: flock on the hidraw node, or on a lock file beside
// a virtual bus socket.
namespace {
struct LockCase {
    const char* name;
    EHidAccess held;
    EHidAccess asked;
    bool granted;
};

void PrintTo(const LockCase& c, std::ostream* os) {
    *os << c.name;
}

class AdvisoryLocks : public ::testing::TestWithParam<LockCase> {};

// Both claims come from this one process through separate Take calls, and the second still
// conflicts unless both are shared, as flock does for separate opens of a file.
TEST_P(AdvisoryLocks, OnlySharedClaimsGoTogether) {
    const LockCase& c = GetParam();
    CTempFolder folder;
    const std::string path = folder.File("pad.lock");
    EHidOpenError error = EHidOpenError::Other;
    auto held = CAdvisoryLock::Take(path, c.held, true, error);
    ASSERT_TRUE(held);
    auto asked = CAdvisoryLock::Take(path, c.asked, true, error);
    EXPECT_EQ(asked != nullptr, c.granted);
    EXPECT_EQ(error, c.granted ? EHidOpenError::None : EHidOpenError::Busy);
    // Once both are released an exclusive claim succeeds again, showing that a release leaves no
    // claim behind.
    held.reset();
    asked.reset();
    EXPECT_TRUE(CAdvisoryLock::Take(path, EHidAccess::Exclusive, true, error));
}

const LockCase kLocks[] = {
    {"SharedBesideShared", EHidAccess::Shared, EHidAccess::Shared, true},
    {"ExclusiveBesideShared", EHidAccess::Shared, EHidAccess::Exclusive, false},
    {"SharedBesideExclusive", EHidAccess::Exclusive, EHidAccess::Shared, false},
    {"ExclusiveBesideExclusive", EHidAccess::Exclusive, EHidAccess::Exclusive, false},
};

INSTANTIATE_TEST_SUITE_P(Claims, AdvisoryLocks, ::testing::ValuesIn(kLocks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AdvisoryLock, AKilledHolderLeavesNoLockBehind) {
    CTempFolder folder;
    const std::string path = folder.File("pad.lock");
    int ready[2];
    // The child reports through the pipe once it holds the lock, so the parent only tests after
    // that; closing the parent's write end first makes the read fail instead of hang if the child
    // dies before writing.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        EHidOpenError error;
        auto lock = CAdvisoryLock::Take(path, EHidAccess::Exclusive, true, error);
        const char held = lock ? '1' : '0';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &held, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(held, '1');
    EHidOpenError error = EHidOpenError::None;
    EXPECT_FALSE(CAdvisoryLock::Take(path, EHidAccess::Shared, true, error));
    EXPECT_EQ(error, EHidOpenError::Busy);
    ::kill(child, SIGKILL);
    int status = 0;
    // The lock is tried again only after waitpid has reaped the killed child, so its claim has
    // gone with the process.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(CAdvisoryLock::Take(path, EHidAccess::Exclusive, true, error));
}

TEST(AdvisoryLock, AFileThatCannotBeOpenedSaysWhy) {
    CTempFolder folder;
    EHidOpenError error = EHidOpenError::None;
    EXPECT_FALSE(CAdvisoryLock::Take(folder.File("missing"), EHidAccess::Shared, false, error));
    EXPECT_EQ(error, EHidOpenError::NotFound);
}
}  // namespace
