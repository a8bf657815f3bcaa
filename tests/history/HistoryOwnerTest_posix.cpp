// Root with a user's home (sudo keeps HOME): the history goes nowhere but to that user's own
// files, as theirs, or nowhere; links are never followed. Needs root to make other users' files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/TempFolder.h"
#include "history/HistoryStore.h"

namespace {

// This is the uid the homes are handed to. One test expects the warning to name it "nobody", so
// the system's account database must map 65534 to that name.
constexpr uid_t kNobody = 65534;

std::string Line(const std::string& run) {
    return "{\"run\":\"" + run + "\",\"event\":\"begin\"}";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat is used rather than stat so that a link is described itself. A failed call returns the
// zeroed struct, whose uid of 0 fails the ownership checks.
struct stat StatOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

class HistoryOwner : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root";
        }
        ::unsetenv("SUDO_UID");
        // Warnings are collected in m_said so tests can count them. The sink is set before any
        // store is made.
        SetHistoryWarningSink([this](const std::string& text) { m_said.push_back(text); });
        ::chmod(m_dir.Path().c_str(), 0755);
        m_home = m_dir.File("home");
        std::filesystem::create_directory(m_home);
        // This file is owned by root and serves as a link target. Its unchanged content proves
        // that nothing was written through a link.
        std::ofstream(m_dir.File("roots")) << "root's own\n";
    }
    void TearDown() override { ::unsetenv("SUDO_UID"); }

    CTempFolder m_dir;
    std::string m_home;
    std::vector<std::string> m_said;
};

TEST_F(HistoryOwner, LinksAtTheHistorysFilesAreNotFollowed) {
    const std::string folder = m_home + "/.local/state/kestrix-update";
    std::filesystem::create_directories(folder);
    struct Case {
        const char* name;
        bool appendFails;  // a lock that cannot be taken does not stop the line
    };
    // Each case links one of the two files. In both cases the rotated history.jsonl.1 is also a
    // link to root's file, so neither a write nor a rotation may go through it.
    for (const Case c : {Case{"history.jsonl", true}, Case{"history.lock", false}}) {
        const std::string link = folder + "/" + c.name;
        const std::string target = m_dir.File(std::string("made-through-") + c.name);
        // The files the previous case's store created are removed, so each case starts with only
        // its own links.
        for (const char* name : {"history.jsonl", "history.lock"}) {
            std::filesystem::remove(folder + "/" + name);
        }
        std::filesystem::create_symlink(target, link);
        std::filesystem::create_symlink(m_dir.File("roots"), folder + "/history.jsonl.1");
        CHistoryStore store(folder);
        // A linked history file makes Append fail. A linked lock is passed over, and the line is
        // still written.
        EXPECT_EQ(store.Append(Line("one")), !c.appendFails) << c.name;
        EXPECT_FALSE(std::filesystem::exists(target)) << c.name;
        EXPECT_EQ(ReadAll(m_dir.File("roots")), "root's own\n") << c.name;
        std::string unreadable;
        store.ReadRuns(&unreadable);
        // Both cases expect a reason naming history.jsonl and a link. In the first case the file
        // itself is the link; in the second case the link is history.jsonl.1, whose name contains
        // history.jsonl.
        EXPECT_NE(unreadable.find("history.jsonl"), std::string::npos) << c.name;
        EXPECT_NE(unreadable.find("link"), std::string::npos) << unreadable;
        std::filesystem::remove(link);
        std::filesystem::remove(folder + "/history.jsonl.1");
    }
}

TEST_F(HistoryOwner, RootWritesAUsersHistoryAsTheirsAndSaysSo) {
    ASSERT_EQ(::chown(m_home.c_str(), kNobody, kNobody), 0);
    ::setenv("SUDO_UID", std::to_string(kNobody).c_str(), 1);
    const std::string folder = m_home + "/.local/state/kestrix-update";
    CHistoryStore store(folder);
    ASSERT_TRUE(store.Append(Line("one")));
    ASSERT_TRUE(store.Append(Line("two")));
    // Every folder level the store created, and both files, must end up owned by that user, with
    // no group or other permission bits (mode & 077 == 0).
    for (const std::string& path : {m_home + "/.local", m_home + "/.local/state", folder,
                                    folder + "/history.jsonl", folder + "/history.lock"}) {
        EXPECT_EQ(StatOf(path).st_uid, kNobody) << path;
        EXPECT_EQ(StatOf(path).st_mode & 077, 0u) << path;
    }
    EXPECT_EQ(store.ReadRuns().size(), 2u);
    // The warning is given once, even though Append succeeded twice.
    ASSERT_EQ(m_said.size(), 1u);  // one line, however many appends
    EXPECT_NE(m_said[0].find("nobody"), std::string::npos) << m_said[0];
    EXPECT_NE(m_said[0].find(folder + "/history.jsonl"), std::string::npos) << m_said[0];
}

TEST_F(HistoryOwner, NothingInAHomeOfAnotherUserThanTheOneWhoRanSudo) {
    ASSERT_EQ(::chown(m_home.c_str(), kNobody, kNobody), 0);
    ::setenv("SUDO_UID", "4242", 1);
    CHistoryStore store(m_home + "/.local/state/kestrix-update");
    EXPECT_FALSE(store.Append(Line("one")));
    EXPECT_FALSE(std::filesystem::exists(m_home + "/.local"));
    ASSERT_EQ(m_said.size(), 1u);
    EXPECT_NE(m_said[0].find("another user"), std::string::npos) << m_said[0];
}

TEST_F(HistoryOwner, RootsFoldersInAUsersHomeAndTheUsersFilesInRootsAreNotUsed) {
    // What an earlier root run left: ~/.local made as root's; the user's runs could not write.
    ASSERT_EQ(::chown(m_home.c_str(), kNobody, kNobody), 0);
    std::filesystem::create_directory(m_home + "/.local");
    CHistoryStore store(m_home + "/.local/state/kestrix-update");
    EXPECT_FALSE(store.Append(Line("one")));
    EXPECT_FALSE(std::filesystem::exists(m_home + "/.local/state"));

    // A file of the user's in root's own history is not root's history.
    const std::string roots = m_dir.File("root-state/kestrix-update");
    std::filesystem::create_directories(roots);
    std::ofstream(roots + "/history.jsonl") << Line("planted") << "\n";
    // The planted history file is handed to nobody, so root's own folder now holds another user's
    // file.
    ASSERT_EQ(::chown((roots + "/history.jsonl").c_str(), kNobody, kNobody), 0);
    CHistoryStore rootsStore(roots);
    EXPECT_FALSE(rootsStore.Append(Line("two")));
    std::string unreadable;
    EXPECT_TRUE(rootsStore.ReadRuns(&unreadable).empty());
    EXPECT_NE(unreadable.find("another user"), std::string::npos) << unreadable;
}

}  // namespace
