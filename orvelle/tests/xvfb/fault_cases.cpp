// The real program on faults of the process and the line, "Ler Prova"
// clicked with fenmar-sim as the clock on COM1:
//  - killed with SIGKILL in the middle of a race read: every record it had
//    acknowledged to the clock is in FEN4X.TXT, whole;
//  - the line hung up after three records: the program ends by itself with
//    4, keeping the three records;
//  - the device gone before the click: the program ends by itself with 3,
//    no file.
#include "linux_face.hpp"
#include "race_folder.hpp"
#include "temp_files.hpp"
#include "wait.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orv_tests::LinuxFace;

// Record i of the scenarios below, as the clock sends it.
std::string recordText(int i)
{
    char text[40];
    std::snprintf(text, sizeof text, "%04d PT-2026-%07d 10:15:32", i, i * 7919);
    return text;
}

// The first count records, each with CR LF, as FEN4X.TXT keeps them.
std::string expectedRecords(int count)
{
    std::string bytes;
    for (int i = 1; i <= count; ++i)
        bytes += recordText(i) + "\r\n";
    return bytes;
}

// A scenario of count records, then last (e.g. "end"; nothing when empty).
std::string scenarioOf(int count, const std::string& last)
{
    std::string scenario;
    for (int i = 1; i <= count; ++i)
        scenario += "record \"" + recordText(i) + "\"\n";
    return last.empty() ? scenario : scenario + last + "\n";
}

// The clock started on the scenario, RACE1 on drive C.
void startCase(LinuxFace& c, const std::string& scenario)
{
    fs::create_directories(c.driveC() / "RACE1");
    testkit::writeFile(c.file("scenario"), scenario);
    c.startClock(c.file("scenario"));
}

TEST(Faults, killed_mid_read)
{
    orv_tests::runLinuxCase([](LinuxFace& c) {
        startCase(c, scenarioOf(60, "end"));
        if (!c.startProgram("P1100RACE1") || !c.press(orv_tests::Button::Read))
            return false;
        if (!testkit::waitFor(20s, [&] { return c.acks() >= 8 || !c.run().running(); }) || c.acks() < 8)
            return c.fail("the read did not get going");
        c.kill();
        if (!c.run().waitForEnd(10s))
            return c.fail("orvelle outlived SIGKILL");
        c.stopClock(); // it takes in what was already on the line first
        const fs::path out = c.driveC() / "RACE1" / "FEN4X.TXT";
        const std::size_t acked = c.acks() - 1; // the first ACK is the one after the clock's answer
        const std::string bytes = testkit::readFile(out);
        const std::size_t kept = orv_tests::linesEndingInCr(bytes);
        c.figure("killed mid-read: " + std::to_string(acked) + " records acknowledged, " +
                 std::to_string(kept) + " whole records in FEN4X.TXT");
        if (kept >= 60)
            return c.fail("the kill came after the read had ended");
        if (kept < acked)
            return c.fail(std::to_string(acked) + " records acknowledged, only " + std::to_string(kept) +
                          " in FEN4X.TXT");
        if (kept > acked + 1)
            return c.fail(std::to_string(kept) + " records in FEN4X.TXT, only " + std::to_string(acked) +
                          " acknowledged");
        return (fs::is_regular_file(out) && bytes == expectedRecords(static_cast<int>(kept))) ||
               c.fail("FEN4X.TXT is not the first " + std::to_string(kept) +
                      " records, whole: " + orv_tests::shownBytes(bytes));
    });
}

TEST(Faults, line_hung_up)
{
    orv_tests::runLinuxCase([](LinuxFace& c) {
        startCase(c, scenarioOf(3, "hangup"));
        // 2 s to settle the line, the records, 2 s of the failure message;
        // 4: the line was lost.
        if (!c.startProgram("P1100RACE1") || !c.press(orv_tests::Button::Read) || !c.endsWith(4, 30s))
            return false;
        if (const std::string bytes = testkit::readFile(c.driveC() / "RACE1" / "FEN4X.TXT");
            bytes != expectedRecords(3))
            return c.fail("FEN4X.TXT is not the three records: " + orv_tests::shownBytes(bytes));
        if (c.acks() != 4)
            return c.fail("expected 4 ACKs, saw " + std::to_string(c.acks()));
        c.figure("line hung up: orvelle ended by itself with 4, 3 records kept");
        return true;
    });
}

TEST(Faults, device_gone)
{
    orv_tests::runLinuxCase([](LinuxFace& c) {
        startCase(c, scenarioOf(3, ""));
        c.stopClock();
        if (fs::exists(fs::symlink_status(c.file("com1"))))
            return c.fail("the link is still there");
        // 3: the port did not open.
        if (!c.startProgram("P1100RACE1") || !c.press(orv_tests::Button::Read) || !c.endsWith(3, 10s))
            return false;
        if (fs::exists(c.driveC() / "RACE1" / "FEN4X.TXT"))
            return c.fail("FEN4X.TXT written without a line");
        c.figure("device gone: orvelle ended by itself with 3, no FEN4X.TXT");
        return true;
    });
}

} // namespace
