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
#include <functional>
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

TEST(SystemFiles, RaceFileTakesWholeLines)
{
    TempFolder dir;
    SystemFiles files = filesOn(dir);
    const std::string out = files.join(files.driveC(), "FEN4X.TXT");
    ASSERT_EQ(files.createRaceFile(out), orv::Created::Yes);
    EXPECT_TRUE(files.appendToRaceFile(std::string("A\0\x04\xD8\r\n", 6)));
    EXPECT_TRUE(files.appendToRaceFile("second\r\n"));
    EXPECT_EQ(contents(out), std::string("A\0\x04\xD8\r\nsecond\r\n", 14));
    EXPECT_TRUE(files.syncFolderOf(out));
    EXPECT_EQ(files.placeOfRaceFile(out).kind, orv::RaceFilePlace::AtItsName);
    files.closeRaceFile();
    EXPECT_FALSE(files.appendToRaceFile("closed\r\n"));
}

// The name is the read's own: nothing that stands there is followed or
// written through, and a missing folder makes nothing.
TEST(SystemFiles, RaceFileIsNeverMadeOverAnything)
{
    TempFolder dir;
    SystemFiles files = filesOn(dir);
    fs::create_directory(dir.path() / "elsewhere");
    const std::string out = dir / "FEN4X.TXT";
    fs::create_symlink(dir.path() / "elsewhere" / "FEN4X.TXT", out); // leads nowhere yet
    EXPECT_EQ(files.createRaceFile(out), orv::Created::NameTaken);
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere" / "FEN4X.TXT"));
    EXPECT_TRUE(files.exists(out)); // a dangling link is there
    const std::optional<orv::FileFacts> link = files.facts(out);
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->regular);
    EXPECT_TRUE(files.remove(out));
    EXPECT_TRUE(fs::is_directory(dir.path() / "elsewhere"));

    std::ofstream(out) << "another's";
    EXPECT_EQ(files.createRaceFile(out), orv::Created::NameTaken);
    EXPECT_EQ(contents(out), "another's");

    EXPECT_EQ(files.createRaceFile(dir / "NOFOLDER/FEN4X.TXT"), orv::Created::No);
    EXPECT_FALSE(files.syncFolderOf(dir / "NOFOLDER/FEN4X.TXT"));
}

// Renamed away or replaced mid-read, the file still takes the records, and
// says where it is; a deleted one is copied whole, with its time.
TEST(SystemFiles, RaceFileFollowedWhereverItsNameGoes)
{
    TempFolder dir;
    SystemFiles files = filesOn(dir);
    const std::string out = dir / "FEN4X.TXT";
    ASSERT_EQ(files.createRaceFile(out), orv::Created::Yes);
    ASSERT_TRUE(files.appendToRaceFile("0001\r\n"));
    fs::rename(out, dir / "moved.txt");
    ASSERT_TRUE(files.appendToRaceFile("0002\r\n"));
    orv::RaceFilePlace place = files.placeOfRaceFile(out);
    EXPECT_EQ(place.kind, orv::RaceFilePlace::Elsewhere);
    EXPECT_EQ(fs::path(place.path), fs::canonical(dir.path() / "moved.txt"));
    EXPECT_EQ(contents(dir / "moved.txt"), "0001\r\n0002\r\n");

    fs::remove(dir / "moved.txt");
    fs::create_symlink(dir.path() / "target", out);
    ASSERT_TRUE(files.appendToRaceFile("0003\r\n"));
    place = files.placeOfRaceFile(out);
    EXPECT_EQ(place.kind, orv::RaceFilePlace::Nameless);
    EXPECT_FALSE(fs::exists(dir.path() / "target"));
    const std::string copy = dir / "COPY.TXT";
    std::ofstream(copy) << "taken";
    EXPECT_EQ(files.copyRaceFile(copy), orv::Created::NameTaken);
    fs::remove(copy);
    ASSERT_EQ(files.copyRaceFile(copy), orv::Created::Yes);
    EXPECT_EQ(contents(copy), "0001\r\n0002\r\n0003\r\n");
    const std::optional<orv::FileFacts> copied = files.facts(copy);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->modified.second, place.modified.second);
    EXPECT_EQ(copied->modified.minute, place.modified.minute);
}

// A record that does not fit whole is cut back off the file; a first one
// that does not fit leaves no file.
TEST(SystemFiles, LineThatDoesNotFitLeavesNoPart)
{
    TempFolder dir;
    SystemFiles files = filesOn(dir);
    const std::string kept = dir / "KEPT.TXT";
    const std::string fresh = dir / "FRESH.TXT";
    ASSERT_EQ(files.createRaceFile(kept), orv::Created::Yes);
    ASSERT_TRUE(files.appendToRaceFile(std::string(100, 'k')));

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{150, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cap), 0);
    const bool onKept = files.appendToRaceFile(std::string(100, 'x'));
    files.closeRaceFile();
    const bool created = files.createRaceFile(fresh) == orv::Created::Yes;
    const bool onFresh = files.appendToRaceFile(std::string(200, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(onKept);
    EXPECT_EQ(contents(kept), std::string(100, 'k'));
    EXPECT_TRUE(created);
    EXPECT_FALSE(onFresh);
    files.discardEmptyRaceFile(fresh);
    EXPECT_FALSE(files.exists(fresh));
}

// One read a folder at a time, whatever program holds it; the hold goes with
// its holder.
TEST(SystemFiles, RaceFolderHeldByOneRead)
{
    TempFolder dir;
    SystemFiles first = filesOn(dir);
    SystemFiles second = filesOn(dir);
    std::string holder;
    EXPECT_EQ(first.holdFolder(dir.path().string(), holder), orv::Hold::Yes);
    EXPECT_EQ(second.holdFolder(dir.path().string(), holder), orv::Hold::ByAnother);
    EXPECT_NE(holder.find("pid "), std::string::npos) << holder;
    first.releaseFolder();
    EXPECT_EQ(second.holdFolder(dir.path().string(), holder), orv::Hold::Yes);
    EXPECT_EQ(first.holdFolder(dir / "missing", holder), orv::Hold::No);
}

// A kept file is never replaced, by the system's own no-replace rename or,
// on a file system without it, by a link and an unlink.
TEST(SystemFiles, MoveAsideNeverReplaces)
{
    TempFolder dir;
    SystemFiles files = filesOn(dir);
    const std::string from = dir / "FEN4X.TXT", to = dir / "FEN4X-20260509-184410.TXT";
    using Move = std::function<orv::Moved(const std::string&, const std::string&)>;
    const Move system = [&](const std::string& a, const std::string& b) { return files.moveAside(a, b); };
    for (const Move& move : {system, Move(moveAsideByLink)}) {
        std::ofstream(from) << "new";
        std::ofstream(to) << "kept";
        EXPECT_EQ(move(from, to), orv::Moved::NameTaken);
        EXPECT_EQ(contents(from), "new");
        EXPECT_EQ(contents(to), "kept");
        fs::remove(to);
        EXPECT_EQ(move(from, to), orv::Moved::Yes);
        EXPECT_FALSE(fs::exists(from));
        EXPECT_EQ(contents(to), "new");
        fs::remove(to);
        EXPECT_EQ(move(from, to), orv::Moved::No); // nothing there to move
    }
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
