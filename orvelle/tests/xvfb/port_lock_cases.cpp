// One lock for every run of ours: kordlink and the real program on one
// pseudo-terminal, each trying the line while the other holds it.
//  - kordlink mid-GV against a slow talvix-sim: orvelle is refused at once
//    (3, the holder named on standard error), and kordlink's run ends with
//    0, its file and every byte on the wire as when it runs alone;
//  - orvelle mid-read against fenmar-sim: kordlink is refused (6, the holder
//    named), and orvelle's read ends with 0 and its records, the clock
//    having had none of kordlink's bytes;
//  - orvelle killed with SIGKILL mid-read: nothing holds the port after it,
//    and the next run reads the rest.
#include "held_port.hpp"
#include "linux_face.hpp"
#include "race_folder.hpp"
#include "race_table.hpp"
#include "temp_files.hpp"
#include "wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orv_tests::Button;
using orv_tests::LinuxFace;

// kordlink's status query, the first thing it sends the clock.
const std::string statusQuery = "ADGS";

// kordlink GV on the case's COM1, its file gv.txt, its streams kordlink.out
// and kordlink.err.
testkit::Launch kordlinkGv(const LinuxFace& c, const std::string& timeoutSeconds)
{
    // The argument vector is the program, "1", "GV" and the output file. KORDLINK_COM1 points
    // kordlink at the same link file that orvelle's ORVELLE_COM1 names. The timeout is in seconds:
    // "10" in held_by_kordlink and "2" in kordlink_refused.
    return {{LinuxFace::program("kordlink"), "1", "GV", c.file("gv.txt")},
            {"KORDLINK_COM1=" + c.file("com1"), "KORDLINK_TIMEOUT=" + timeoutSeconds},
            nullptr,
            {},
            c.file("kordlink.out"),
            c.file("kordlink.err"),
            {}};
}

// What clock-ports says of the port's holder is "held by another program:
// holder".
bool holderSeen(LinuxFace& c, const std::string& holder)
{
    testkit::Launch query;
    // clock-ports is asked about the case's com1 file and given at most 10 s.
    query.argv = {LinuxFace::program("clock-ports"), c.file("com1")};
    const testkit::Finished ports = testkit::runToEnd(query, 10s);
    // Each line is compared whole, including the two leading spaces, so a holder that only starts
    // with the given text does not match.
    for (const std::string& line : orv_tests::linesOf(ports.output))
        if (line == "  held by another program: " + holder)
            return true;
    // Both standard output and standard error of clock-ports go into the report, and false comes
    // back through fail().
    return c.fail("clock-ports does not say \"held by another program: " + holder + "\":\n" + ports.output +
                  ports.error);
}

// These are the record lines the clock sends for the given numbers, inclusive: records(3, 4) is
// the third and fourth.
std::string records(int first, int last) { return race_table::numberedLines(first, last); }

std::string pidOf(const testkit::Process& process) { return std::to_string(process.pid()); }

TEST(PortLock, held_by_kordlink)
{
    orv_tests::runLinuxCase([](LinuxFace& c) {
        // The golden folder holds expected.out, kordlink's file, and expected.wire, the transcript
        // of a GV run alone.
        const fs::path race = c.driveC() / "RACE1", gv = fs::path(KORDLINK_GOLDEN_DIR) / "gv";
        fs::create_directories(race);
        // GV a byte every 50 ms: kordlink holds the port some seconds.
        testkit::writeFile(c.file("slow.scn"), held_port::slowGvClock);
        // talvix-sim plays the clock here because the client on the link is kordlink.
        c.startSimulator("talvix-sim", c.file("slow.scn"));
        testkit::Process kordlink(kordlinkGv(c, "10"));
        // Counts the status queries among the bytes the clock has received from the host.
        const auto queries = [&] { return testkit::occurrences(c.clock()->fromHost(), statusQuery); };
        // The wait also ends when kordlink exits. The second test tells that apart from a query
        // actually reaching the clock.
        if (!testkit::waitFor(20s, [&] { return queries() >= 1 || !kordlink.running(); }) || queries() < 1)
            return c.fail("kordlink did not reach the clock:\n" + testkit::readFile(c.file("kordlink.err")));
        // Kordlink must be named as the holder before orvelle tries the port, or the refusal below
        // would prove nothing.
        if (!holderSeen(c, "yes, pid " + pidOf(kordlink) + " (kordlink)"))
            return false;
        if (!c.startProgram("P1100RACE1") || !c.press(Button::Read))
            return false;
        // A refused orvelle must end on its own; nobody clicks anything after read.
        if (!c.run().waitForEnd(10s))
            return c.fail("orvelle did not end by itself on a port kordlink holds");
        // Kordlink still running shows that orvelle was refused while the port was held, not after
        // it was released.
        if (!kordlink.running())
            return c.fail("kordlink ended before orvelle tried the port");
        if (c.run().status() != 3)
            return c.fail("orvelle on a port kordlink holds ended with " + std::to_string(c.run().status()) +
                          ", not 3");
        // The refusal is compared whole against errorSaid(), which has its trailing newlines
        // removed, so any other output on standard error fails the case.
        const std::string refusal = "orvelle: COM1 (" + c.file("com1") +
                                    "): cannot open: held by another program: pid " + pidOf(kordlink) +
                                    " (kordlink)";
        if (c.errorSaid() != refusal)
            return c.fail("orvelle said \"" + c.errorSaid() + "\", not \"" + refusal + "\"");
        // The long wait covers a GV sent one byte every 50 ms.
        const testkit::Exit kordlinkEnd = kordlink.wait(90s);
        // A timeout, a signal or any exit code other than 0 fails the case, with kordlink's
        // standard error added.
        if (kordlinkEnd.timedOut || kordlinkEnd.signal != 0 || kordlinkEnd.code != 0)
            return c.fail("kordlink ended with " +
                          (!kordlinkEnd.timedOut ? std::to_string(kordlinkEnd.code) + " (signal " +
                                                       std::to_string(kordlinkEnd.signal) + ")"
                                                 : std::string("nothing: it still runs")) +
                          ": " + testkit::readFile(c.file("kordlink.err")));
        // Stopping the clock first makes its transcript complete before the comparison below.
        c.stopClock();
        if (testkit::readFile(c.file("gv.txt")) != testkit::readFile(gv / "expected.out"))
            return c.fail("kordlink's file is not the GV of a run alone");
        // Any byte of orvelle's on the wire would make the transcript differ from the golden one.
        if (const std::string wire = c.clock()->transcript(); wire != testkit::readFile(gv / "expected.wire"))
            return c.fail("the wire is not kordlink's GV alone:\n" + orv_tests::excerpt(wire, 40, false));
        // A refused run must leave the race folder without FEN4X.TXT.
        if (fs::exists(race / "FEN4X.TXT"))
            return c.fail("the refused orvelle wrote FEN4X.TXT");
        c.figure(
            "kordlink first: orvelle refused with 3 naming kordlink; kordlink's GV whole, alone on the wire");
        return true;
    });
}

TEST(PortLock, kordlink_refused)
{
    orv_tests::runLinuxCase([](LinuxFace& c) {
        const fs::path race = c.driveC() / "RACE1";
        fs::create_directories(race);
        // A record every 800 ms: orvelle holds the port some seconds.
        testkit::writeFile(c.file("scenario"),
                           "record-delay 800\nrecord \"0001\"\nrecord \"0002\"\nrecord \"0003\"\n"
                           "record \"0004\"\nend\n");
        // fenmar-sim is the clock here; with four records 800 ms apart, orvelle holds the port for
        // a few seconds.
        c.startClock(c.file("scenario"));
        if (!c.startProgram("P1100RACE1") || !c.press(Button::Read))
            return false;
        // One ACK means the read is under way and orvelle holds the port.
        if (!testkit::waitFor(20s, [&] { return c.acks() >= 1 || !c.run().running(); }) || c.acks() < 1)
            return c.fail("the read did not get going");
        const std::string orvelle = pidOf(*c.run().process());
        if (!holderSeen(c, "yes, pid " + orvelle + " (orvelle)"))
            return false;
        // Kordlink is given 2 s to time out and at most 30 s to end.
        const testkit::Finished refused = testkit::runToEnd(kordlinkGv(c, "2"), 30s);
        // Orvelle must still be running after kordlink ends, so the refusal happened while orvelle
        // held the port.
        if (!c.run().running())
            return c.fail("orvelle ended while kordlink tried its port");
        if (refused.exit.timedOut || refused.exit.signal != 0 || refused.exit.code != 6)
            return c.fail("kordlink on a port orvelle holds ended with " +
                          (refused.exit.timedOut ? std::string("nothing: it still ran")
                                                 : std::to_string(refused.exit.code) + " (signal " +
                                                       std::to_string(refused.exit.signal) + ")") +
                          ", not 6");
        const std::string refusal = "kordlink: cannot open COM1 (" + c.file("com1") +
                                    "): held by another program: pid " + orvelle + " (orvelle)";
        // Kordlink may write other lines too; the refusal only has to be one of them, whole.
        const std::vector<std::string> said = orv_tests::linesOf(refused.error);
        if (std::find(said.begin(), said.end(), refusal) == said.end())
            return c.fail("kordlink did not name orvelle: " + refused.error);
        // The finish stops the clock, so the counts and checks below see everything that was on
        // the line.
        if (!c.finish(0, 30s, false))
            return false;
        // A clean read writes nothing at all on standard error.
        if (!c.errorText().empty())
            return c.fail("orvelle said: " + c.errorText());
        if (const std::string bytes = testkit::readFile(race / "FEN4X.TXT"); bytes != records(1, 4))
            return c.fail("FEN4X.TXT is not the four records: " + orv_tests::shownBytes(bytes));
        // The ACK count must match exactly, not just be at least 5.
        if (c.acks() != 5)
            return c.fail("expected 5 ACKs, saw " + std::to_string(c.acks()));
        // Not one of kordlink's status queries may have reached fenmar-sim.
        if (testkit::occurrences(c.clock()->fromHost(), statusQuery) != 0)
            return c.fail("kordlink's status query reached orvelle's clock");
        c.figure("orvelle first: kordlink refused with 6 naming orvelle; orvelle's read whole, 4 records");
        return true;
    });
}

TEST(PortLock, kill_frees_port)
{
    orv_tests::runLinuxCase([](LinuxFace& c) {
        const fs::path race = c.driveC() / "RACE1";
        fs::create_directories(race);
        testkit::writeFile(c.file("scenario"), "record \"0001\"\nrecord \"0002\"\nrecord \"0003\"\n"
                                               "record \"0004\"\nstall-after 2\nend\n");
        c.startClock(c.file("scenario"));
        if (!c.startProgram("P1100RACE1") || !c.press(Button::Read))
            return false;
        // The kill comes only after three ACKs, so part of the read is already done.
        if (!testkit::waitFor(20s, [&] { return c.acks() >= 3 || !c.run().running(); }) || c.acks() < 3)
            return c.fail("the read did not get going");
        if (!holderSeen(c, "yes, pid " + pidOf(*c.run().process()) + " (orvelle)"))
            return false;
        // SIGKILL gives orvelle no chance to let go of the port itself.
        c.kill();
        if (!c.run().waitForEnd(10s))
            return c.fail("orvelle outlived SIGKILL");
        // A holder of "no" right after the kill shows that nothing still holds the port.
        if (!holderSeen(c, "no"))
            return false;
        // Same face, same clock: the second startProgram takes commandsBefore_ again, so press()
        // counts only this run's commands.
        if (!c.startProgram("P1100RACE1") || !c.press(Button::Read))
            return false;
        // finish() has already reported why; this adds a line saying which run it was.
        if (!c.finish(0, 30s, false))
            return c.fail("(the run after the kill)");
        // The new run's FEN4X.TXT must hold only records 3 and 4.
        if (const std::string bytes = testkit::readFile(race / "FEN4X.TXT"); bytes != records(3, 4))
            return c.fail("FEN4X.TXT is not the records after the kill: " + orv_tests::shownBytes(bytes));
        const std::map<std::string, std::string> kept = orv_tests::keptIn(race);
        // Exactly one kept-aside file must exist, holding records 1 and 2 from the killed run.
        if (kept.size() != 1 || kept.begin()->second != records(1, 2))
            return c.fail("the killed run's records were not kept aside: " +
                          (kept.empty() ? std::string("none") : orv_tests::shownBytes(kept.begin()->second)));
        c.figure("killed mid-read: the port free at once, the next run read records 3 and 4");
        return true;
    });
}

} // namespace
