// The history on disk: runs grouped from their lines, newest first; torn and foreign lines
// passed over; the rotation at 1 MiB; a history that cannot be written warns once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/TempFolder.h"
#include "history/HistoryStore.h"

namespace {

std::string Line(const std::string& run, const std::string& event, const std::string& more = "") {
    return "{\"run\":\"" + run + "\",\"event\":\"" + event + "\"" + more + "}";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int64_t Size(const std::string& path) {
    return static_cast<int64_t>(std::filesystem::file_size(path));
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class HistoryStore : public ::testing::Test {
protected:
    CTempFolder m_dir;
    CHistoryStore m_store{m_dir.File("state/kestrix-update")};
};

TEST_F(HistoryStore, GroupsLinesByRunNewestFirst) {
    ASSERT_TRUE(m_store.Append(Line("one", "begin", ",\"location\":\"1-2\"")));
    ASSERT_TRUE(m_store.Append(Line("two", "begin")));
    ASSERT_TRUE(m_store.Append(Line("one", "end", ",\"outcome\":\"succeeded\"")));
    ASSERT_TRUE(m_store.Append(Line("one", "verified", ",\"version\":130")));
    ASSERT_TRUE(m_store.Append(Line("three", "begin")));
    ASSERT_TRUE(m_store.Append(Line("three", "end", ",\"outcome\":\"transfer_failed\"")));

    const std::vector<CHistoryRun> runs = m_store.ReadRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].runId, "three");
    EXPECT_EQ(runs[1].runId, "two");
    EXPECT_EQ(runs[2].runId, "one");
    EXPECT_TRUE(runs[0].IsIncomplete());  // ended without success
    EXPECT_TRUE(runs[1].IsIncomplete());  // never ended
    EXPECT_FALSE(runs[2].IsIncomplete());
    EXPECT_TRUE(runs[2].hasVerified);
    EXPECT_EQ(JsonText(runs[2].begin, "location"), "1-2");
    EXPECT_EQ(JsonInteger(runs[2].verified, "version"), 130);
}

TEST_F(HistoryStore, PassesOverForeignAndTornLinesAndAppendsAfterATornOne) {
    ASSERT_TRUE(m_store.Append(Line("one", "begin")));
    // A crash in the middle of another writer's line, lines of other kinds, then a torn end.
    std::ofstream(m_store.FilePath(), std::ios::binary | std::ios::app)
        << "not json\n{\"event\":\"begin\"}\n" + Line("x", "other") + "\n[]\n" +
               "{\"run\":\"two\",\"event\":\"beg";
    EXPECT_EQ(m_store.ReadRuns().size(), 1u);

    // The next line starts on a line of its own: the torn one spoils nothing after it.
    ASSERT_TRUE(m_store.Append(Line("three", "begin")));
    const std::vector<CHistoryRun> runs = m_store.ReadRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].runId, "three");
    EXPECT_EQ(runs[1].runId, "one");
}

TEST_F(HistoryStore, RotatesAtOneMebibyteKeepingOneOlderFile) {
    ASSERT_TRUE(m_store.Append(Line("first", "begin")));
    const std::string padding(1000, 'p');
    int lines = 1;
    while (Size(m_store.FilePath()) < CHistoryStore::kRotateBytes) {
        ASSERT_TRUE(m_store.Append(
            Line("filler" + std::to_string(lines++), "begin", ",\"pad\":\"" + padding + "\"")));
    }
    // The run that began before the rotation ends after it: read from both files.
    ASSERT_TRUE(m_store.Append(Line("first", "end", ",\"outcome\":\"succeeded\"")));
    EXPECT_LT(ReadAll(m_store.FilePath()).size(), 2000u);
    EXPECT_GE(ReadAll(m_store.FilePath() + ".1").size(), size_t{CHistoryStore::kRotateBytes});
    std::vector<CHistoryRun> runs = m_store.ReadRuns();
    ASSERT_EQ(runs.size(), static_cast<size_t>(lines));
    EXPECT_EQ(runs.back().runId, "first");
    EXPECT_TRUE(runs.back().hasEnd);
    EXPECT_FALSE(runs.back().IsIncomplete());

    // A second rotation drops the oldest file, and with it the first run's begin.
    while (Size(m_store.FilePath()) < CHistoryStore::kRotateBytes) {
        ASSERT_TRUE(m_store.Append(
            Line("later" + std::to_string(lines++), "begin", ",\"pad\":\"" + padding + "\"")));
    }
    ASSERT_TRUE(m_store.Append(Line("last", "begin")));
    runs = m_store.ReadRuns();
    EXPECT_EQ(runs.front().runId, "last");
    EXPECT_EQ(runs.back().runId, "first");
    EXPECT_FALSE(runs.back().hasBegin);
    EXPECT_FALSE(runs.back().IsIncomplete());  // a run without its begin asks for nothing
}

// However large the history has grown (by a program that did not rotate, or appends without
// the lock), a lookup reads only its newest part, and a rotation keeps only that.
TEST_F(HistoryStore, ReadsAndKeepsOnlyTheNewestPartOfAFileGrownLarge) {
    ASSERT_TRUE(m_store.Append(Line("oldest", "begin")));
    {
        std::ofstream out(m_store.FilePath(), std::ios::binary | std::ios::app);
        const std::string filler =
            Line("filler", "end", ",\"pad\":\"" + std::string(900, 'p') + "\"");
        for (int64_t written = 0; written < 4 * CHistoryStore::kRotateBytes;
             written += static_cast<int64_t>(filler.size()) + 1) {
            out << filler << '\n';
        }
        out << Line("newest", "begin") << '\n';
    }
    std::vector<CHistoryRun> runs = m_store.ReadRuns();
    ASSERT_EQ(runs.size(), 2u);  // the filler's lines are one run
    EXPECT_EQ(runs[0].runId, "newest");
    EXPECT_EQ(runs[1].runId, "filler");

    ASSERT_TRUE(m_store.Append(Line("next", "begin")));
    EXPECT_LE(Size(m_store.FilePath() + ".1"), CHistoryStore::kKeepBytes);
    EXPECT_LT(Size(m_store.FilePath()), 100);
    runs = m_store.ReadRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].runId, "next");
    EXPECT_EQ(runs[1].runId, "newest");
}

TEST_F(HistoryStore, SaysWhyAHistoryCannotBeRead) {
    std::string unreadable = "(not set)";
    EXPECT_TRUE(m_store.ReadRuns(&unreadable).empty());
    EXPECT_EQ(unreadable, "");  // none yet: nothing is wrong

    std::string noise;
    for (int i = 0; i < 5000; ++i) {
        noise += static_cast<char>((i * 7919 + i / 13) & 0xFF);
    }
    ASSERT_TRUE(std::filesystem::create_directories(m_store.Folder()));
    WriteAll(m_store.FilePath(), noise);
    EXPECT_TRUE(m_store.ReadRuns(&unreadable).empty());
    EXPECT_NE(unreadable.find(m_store.FilePath() + ": it holds no update records"),
              std::string::npos)
        << unreadable;

    std::filesystem::remove(m_store.FilePath());
    ASSERT_TRUE(std::filesystem::create_directory(m_store.FilePath()));
    EXPECT_TRUE(m_store.ReadRuns(&unreadable).empty());
    EXPECT_NE(unreadable.find(m_store.FilePath() + ": not a regular file"), std::string::npos)
        << unreadable;
}

TEST(HistoryStoreUnwritable, WarnsOnceAndGoesOn) {
    CTempFolder dir;
    WriteAll(dir.File("a-file"), "x");
    ASSERT_TRUE(std::filesystem::create_directories(dir.File("folder/history.jsonl")));
    std::vector<std::string> warnings;
    SetHistoryWarningSink([&](const std::string& text) { warnings.push_back(text); });

    struct Case {
        const char* why;
        std::string folder;
    };
    const Case cases[] = {
        {"the folder is a file", dir.File("a-file")},
        {"the folder lies under a file", dir.File("a-file/kestrix-update")},
        {"the history is a folder", dir.File("folder")},
    };
    for (const Case& c : cases) {
        CHistoryStore store(c.folder);
        EXPECT_FALSE(store.Append(Line("one", "begin"))) << c.why;
        EXPECT_TRUE(store.ReadRuns().empty()) << c.why;
    }
    ASSERT_EQ(warnings.size(), 1u);  // one per process, however many failures
    EXPECT_NE(warnings[0].find("The update history cannot be written ("), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[0].find(dir.File("a-file")), std::string::npos) << warnings[0];
}

}  // namespace
