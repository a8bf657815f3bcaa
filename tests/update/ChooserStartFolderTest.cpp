/*
 * Tests ChooseStartFolder and ReadDownloadFolder against a scratch tree that each test builds
 * afresh: a writable and a read-only program folder, a home with .config and Downloads, a separate
 * config folder, and an "elsewhere" folder for absolute entries. The first test runs its cases in
 * one loop and clears both possible user-dirs.dirs files before each case, so no case sees
 * another's file. Its cases pin the order of choice: a writable program folder, then the download
 * folder named in user-dirs.dirs if it exists, then home, then the program folder even when
 * read-only, then "". The second test feeds ReadDownloadFolder raw file texts, including malformed
 * ones.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/TempFolder.h"
#include "update/XdgFolders.h"

namespace {

namespace fs = std::filesystem;

// A scratch tree: a program folder, a home folder with .config and a separate config folder.
class ChooserStartFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        for (const char* folder :
             {"bin", "ro-bin", "home/.config", "home/Downloads", "config", "elsewhere"}) {
            fs::create_directories(m_root / folder);
        }
        // Read and execute but no write, so the chooser sees an installed program folder it cannot
        // write to; TearDown gives write back.
        fs::permissions(m_root / "ro-bin", fs::perms::owner_read | fs::perms::owner_exec);
    }
    void TearDown() override {
        // Back to writable, so that the folder can go.
        fs::permissions(m_root / "ro-bin", fs::perms::owner_all);
    }

    // An empty name stays empty instead of becoming the tree's root, so a case can pass "no
    // folder" and also expect "" back.
    std::string Path(const std::string& relative) const {
        return relative.empty() ? std::string{} : (m_root / relative).string();
    }
    void WriteUserDirs(const std::string& folder, const std::string& text) const {
        // The temporary stream is closed at the end of the statement, so the whole text is on disk
        // before the call under test reads it; an earlier file is overwritten.
        std::ofstream(m_root / folder / "user-dirs.dirs") << text;
    }

    // m_folder is declared before m_root, so it exists when m_root reads its path; swapping the
    // two would read an unbuilt member.
    CTempFolder m_folder{"kestrix-start-folder"};
    fs::path m_root{m_folder.Path()};
};

TEST_F(ChooserStartFolder, PicksProgramDownloadsOrHome) {
    struct Case {
        const char* name;
        std::string programFolder;  // relative to the scratch tree; "" for none
        std::string home;
        std::string configHome;  // as $XDG_CONFIG_HOME: relative to the tree, or taken as is
        std::string userDirsIn;  // folder that gets user-dirs.dirs; "" for none
        std::string userDirs;
        std::string expected;
    };
    // $HOME is left for the reader to expand, while `elsewhere` holds an absolute path inside the
    // tree.
    const std::string downloads = "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    const std::string elsewhere = "XDG_DOWNLOAD_DIR=\"" + Path("elsewhere") + "\"\n";
    // "bin" is writable, "ro-bin" is not, "gone-bin" does not exist.
    const Case cases[] = {
        {"writable program folder", "bin", "home", "", "home/.config", downloads, "bin"},
        {"installed: downloads", "ro-bin", "home", "", "home/.config", downloads, "home/Downloads"},
        {"missing program folder: downloads", "gone-bin", "home", "", "home/.config", downloads,
         "home/Downloads"},
        {"unknown program folder: downloads", "", "home", "", "home/.config", downloads,
         "home/Downloads"},
        {"no user-dirs file: home", "ro-bin", "home", "", "", "", "home"},
        {"download folder missing: home", "ro-bin", "home", "", "home/.config",
         "XDG_DOWNLOAD_DIR=\"$HOME/Gone\"\n", "home"},
        {"absolute download folder", "ro-bin", "home", "", "home/.config", elsewhere, "elsewhere"},
        {"XDG_CONFIG_HOME wins over ~/.config", "ro-bin", "home", "config", "config", elsewhere,
         "elsewhere"},
        {"file only in ~/.config while XDG_CONFIG_HOME is set", "ro-bin", "home", "config",
         "home/.config", downloads, "home"},
        {"relative XDG_CONFIG_HOME is ignored", "ro-bin", "home", "relative/cfg", "home/.config",
         downloads, "home/Downloads"},
        {"no home: the program folder", "ro-bin", "", "", "", "", "ro-bin"},
        {"nothing exists", "gone-bin", "gone-home", "", "", "", ""},
    };
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither file may survive from the case before; a case with an empty userDirsIn then has
        // no user-dirs file at all.
        fs::remove(m_root / "home/.config/user-dirs.dirs");
        fs::remove(m_root / "config/user-dirs.dirs");
        if (!c.userDirsIn.empty()) {
            WriteUserDirs(c.userDirsIn, c.userDirs);
        }
        // Root may write to any folder, and to it a missing one is the unwritable folder.
        std::string program = Path(c.programFolder);
        // As root, "ro-bin" is writable, so the case runs with "gone-bin" instead, e.g.
        // "installed: downloads" still expects home/Downloads; a case whose answer is "ro-bin"
        // itself cannot be reproduced and is skipped.
        if (root && c.programFolder == "ro-bin") {
            if (c.expected == "ro-bin") {
                continue;
            }
            program = Path("gone-bin");
        }
        // Only "relative/cfg" starts with 'r': it is passed unchanged so that it stays relative;
        // the others become paths in the tree, and "" stays unset.
        const std::string configHome =
            c.configHome.empty() || c.configHome.front() == 'r' ? c.configHome : Path(c.configHome);
        EXPECT_EQ(ChooseStartFolder(program, Path(c.home), configHome), Path(c.expected));
    }
}

// Home is "/h" throughout; a trailing slash is dropped ("/srv/down/" gives "/srv/down") and every
// malformed entry gives "".
TEST_F(ChooserStartFolder, ReadsTheDownloadEntry) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"under home", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/h/Downloads"},
        {"translated name",
         "XDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\xC3\xA9"
         "chargements\"\n",
         "/h/T\xC3\xA9l\xC3\xA9"
         "chargements"},
        {"absolute", "XDG_DOWNLOAD_DIR=\"/srv/down/\"\n", "/srv/down"},
        {"home itself", "XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/h"},
        {"among others, indented, CRLF",
         "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOWNLOAD_DIR=\"$HOME/D\"\r\n",
         "/h/D"},
        {"escaped quotes", "XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"\n", "/h/My \"Files\""},
        {"the later line wins", "XDG_DOWNLOAD_DIR=\"$HOME/A\"\nXDG_DOWNLOAD_DIR=\"$HOME/B\"\n",
         "/h/B"},
        {"commented out", "# XDG_DOWNLOAD_DIR=\"/srv/down\"\n", ""},
        {"other entry only", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", ""},
        {"relative", "XDG_DOWNLOAD_DIR=\"Downloads\"\n", ""},
        {"not quoted", "XDG_DOWNLOAD_DIR=$HOME/Downloads\n", ""},
        {"unbalanced quote", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\n", ""},
        {"text after the quote", "XDG_DOWNLOAD_DIR=\"$HOME/D\" x\n", ""},
        {"$HOME as a prefix of a name", "XDG_DOWNLOAD_DIR=\"$HOMEWORK\"\n", ""},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) {
        WriteUserDirs("config", c.text);
        EXPECT_EQ(ReadDownloadFolder(Path("config/user-dirs.dirs"), "/h"), c.expected) << c.name;
    }
    // A missing file reads as no entry.
    EXPECT_EQ(ReadDownloadFolder(Path("config/none"), "/h"), "");
}

}  // namespace
