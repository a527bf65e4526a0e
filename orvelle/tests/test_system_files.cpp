// The race output files on this system, in a temporary folder.
#include "system_files.hpp"
#include "temp_files.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

struct TempFolder : testkit::TempDir {
    TempFolder() : testkit::TempDir("orvelle-files") {}
    std::string operator/(const char* name) const { return file(name); }
};

std::string contents(const std::string& path) { return testkit::readFile(path); }

SystemFiles filesOn(const TempFolder& dir)
{
    return SystemFiles([p = dir.path().string()] { return p; });
}

TEST(SystemFiles, AppendCreatesThenAddsWholeLines)
{
    TempFolder dir;
    SystemFiles files = filesOn(dir);
    const std::string out = files.join(files.driveC(), "FEN4X.TXT");
    EXPECT_EQ(files.appendLine(out, std::string("A\0\x04\xD8\r\n", 6)), orv::Appended::NewFile);
    EXPECT_EQ(files.appendLine(out, "second\r\n"), orv::Appended::ToFile);
    EXPECT_EQ(contents(out), std::string("A\0\x04\xD8\r\nsecond\r\n", 14));
    EXPECT_TRUE(files.syncFolderOf(out));
}

TEST(SystemFiles, AppendToAMissingFolderLeavesNothing)
{
    TempFolder dir;
    SystemFiles files = filesOn(dir);
    const std::string out = dir / "NOFOLDER/FEN4X.TXT";
    EXPECT_EQ(files.appendLine(out, "record\r\n"), orv::Appended::No);
    EXPECT_FALSE(files.exists(out));
    EXPECT_FALSE(files.syncFolderOf(out));
}

// A line that does not fit whole is cut back off the file, and a file the
// append created is gone again.
TEST(SystemFiles, LineThatDoesNotFitLeavesNoPart)
{
    TempFolder dir;
    SystemFiles files = filesOn(dir);
    const std::string kept = dir / "KEPT.TXT";
    const std::string fresh = dir / "FRESH.TXT";
    ASSERT_EQ(files.appendLine(kept, std::string(100, 'k')), orv::Appended::NewFile);

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{150, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cap), 0);
    const orv::Appended onKept = files.appendLine(kept, std::string(100, 'x'));
    const orv::Appended onFresh = files.appendLine(fresh, std::string(200, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(onKept, orv::Appended::No);
    EXPECT_EQ(contents(kept), std::string(100, 'k'));
    EXPECT_EQ(onFresh, orv::Appended::No);
    EXPECT_FALSE(files.exists(fresh));
}

TEST(SystemFiles, NamesFoldersAndRemoval)
{
    TempFolder dir;
    SystemFiles files = filesOn(dir);
    fs::create_directory(dir.path() / "race1");
    fs::create_directory(dir.path() / "FULL");
    std::ofstream(dir / "FULL/x") << "x";
    std::ofstream(dir / "Fen4x.txt") << "old";

    std::vector<std::string> names = files.names(files.driveC());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"FULL", "Fen4x.txt", "race1"}));
    EXPECT_TRUE(files.names(dir / "missing").empty());
    EXPECT_TRUE(files.isFolder(dir / "race1"));
    EXPECT_FALSE(files.isFolder(dir / "Fen4x.txt"));

    EXPECT_TRUE(files.remove(dir / "Fen4x.txt"));
    EXPECT_FALSE(files.exists(dir / "Fen4x.txt"));
    EXPECT_TRUE(files.remove(dir / "never-there"));
    EXPECT_FALSE(files.remove(dir / "FULL")); // a folder is no old result file
    EXPECT_TRUE(files.exists(dir / "FULL"));
}

} // namespace
