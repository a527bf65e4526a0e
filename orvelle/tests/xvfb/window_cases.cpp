// The real program as a person at the club sees it: its window shown and
// pictured, SAIR ending it; and a whole race read of race/ clicked with the
// mouse, in a bare session.
#include "linux_face.hpp"
#include "race_folder.hpp"
#include "temp_files.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orv_tests::Button;
using orv_tests::LinuxFace;

// Width and height from a PNG's header (its IHDR chunk); nothing when the
// file is no PNG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(const std::string& bytes)
{
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    const auto at = [&bytes](std::size_t from) {
        std::uint32_t value = 0;
        for (std::size_t i = from; i < from + 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[i]);
        return value;
    };
    return std::pair(at(16), at(20));
}

// The window comes up with its title, a picture of it is taken (the one the
// technicians' guide shows), and a click on SAIR ends the program with 9.
// No clock: no race read, FEN4X.TXT is not this run's.
TEST(Window, shown_pictured_and_left)
{
    orv_tests::runLinuxCase([](LinuxFace& c) {
        fs::create_directories(c.driveC() / "XXXXX");
        if (!c.startProgram("P1100XXXXX"))
            return false;
        testkit::Launch grab;
        grab.argv = {LinuxFace::program("grab_window"), c.run().window(), WINDOW_PICTURE};
        grab.environment = {"QT_QPA_PLATFORM=xcb"};
        const testkit::Finished grabbed = testkit::runToEnd(grab, 30s);
        if (grabbed.exit.timedOut || grabbed.exit.code != 0)
            return c.fail("no picture of the window: " + grabbed.error);
        if (!c.press(Button::Exit) || !c.endsWith(9, 10s))
            return false;
        const auto size = pngSize(testkit::readFile(WINDOW_PICTURE));
        if (!size || size->first != 377 || size->second != 155)
            return c.fail("the picture is " +
                          (size ? std::to_string(size->first) + "x" + std::to_string(size->second)
                                : std::string("no PNG")) +
                          ", not the 377x155 window");
        c.figure(std::string("window shown, pictured in ") + WINDOW_PICTURE + ", ended by SAIR");
        return true;
    });
}

// race/'s clock, "Ler Prova" clicked, with no XDG_RUNTIME_DIR as in a bare
// session: the program ends by itself with 0, leaving FEN4X.TXT byte for
// byte, the old one kept aside and no old FENLOG.TXT, and writes on standard
// error only where the old records went: not even Qt's own remarks, which
// the missing XDG_RUNTIME_DIR brings out.
TEST(Window, race_read_whole)
{
    orv_tests::runLinuxCase([](LinuxFace& c) {
        const fs::path race = c.driveC() / "RACE1", recorded = RACE_RECORDING;
        fs::create_directories(race);
        testkit::writeFile(race / "FEN4X.TXT", "old\r\n");
        testkit::writeFile(race / "FENLOG.TXT", "old\r\n");
        c.startClock((recorded / "scenario").string());
        // 2 s to settle the line, the exchange, 6 s of "Ligação Terminada".
        if (!c.startProgramWith("P1100RACE1", {"XDG_RUNTIME_DIR"}) || !c.press(Button::Read) ||
            !c.endsWith(0, 30s))
            return false;
        if (!orv_tests::sameFile(recorded / "FEN4X.TXT", race / "FEN4X.TXT"))
            return c.fail("FEN4X.TXT is not the records byte for byte: " +
                          orv_tests::shownBytes(testkit::readFile(race / "FEN4X.TXT")));
        if (const std::string wrong =
                orv_tests::raceFolderWrong(race, testkit::readFile(recorded / "FEN4X.TXT"), {"old\r\n"});
            !wrong.empty())
            return c.fail(wrong);
        const std::string kept = orv_tests::keptIn(race).begin()->first;
        const std::string said = "orvelle: the records of the earlier read in " +
                                 (race / "FEN4X.TXT").string() + " are kept in " + (race / kept).string();
        if (c.errorSaid() != said)
            return c.fail("a good read wrote on standard error: " + c.errorText());
        if (c.commands() != 2 || c.acks() != 4)
            return c.fail("expected 2 race-read commands and 4 ACKs, saw " + std::to_string(c.commands()) +
                          " and " + std::to_string(c.acks()));
        c.figure("race read complete: 3 records in FEN4X.TXT, 2 commands and 4 ACKs on the line");
        return true;
    });
}

} // namespace
