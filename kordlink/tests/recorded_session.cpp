/*
 * Loads each golden case folder as a RecordedSession, plays it for real through a Face and judges
 * the result against what the folder recorded. runSession builds a run folder under `work`, puts a
 * talvix-sim clock, a regular file or nothing at the port's link, and starts kordlink. While
 * kordlink runs, a tick callback presses the case's keys in order, each once its condition is met.
 * Afterwards it splits what was shown into console and "kordlink: " lines and stops the simulator
 * before taking its transcript. differences and rewriteRecording both read the Outcome that
 * runSession returns: one reports each mismatch, the other overwrites the recording.
 */
#include "recorded_session.hpp"

#include "simulator.hpp"
#include "temp_files.hpp"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kord::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What stands in the port's place in a `clock regular-file` case.
constexpr const char* kNotAClock = "not a clock\r\n";
// A run with this code, and no error lines, is not counted as a silent failure by differences.
constexpr int kInterrupted = 128 + 2; // SIGINT, as a shell reports it
// A failing run whose console holds this text has shown the usage text, which counts as saying why
// it failed.
constexpr const char* kUsageLine = "Syntax : ";

std::string withoutCarriageReturns(std::string text)
{
    // Erase-remove drops every '\r', not only those before '\n', so "a\r\nb\r" becomes "a\nb";
    // both the console and expected.console pass through here before they are compared.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Standard error shares the console on some systems: its lines are told
// apart by the prefix. The hint of a long wait is no failure.
void sortShownLines(const std::string& shown, Outcome& o)
{
    // Stripping '\r' first means the prefix tests below see "kordlink: ..." whether the system
    // ended lines with "\r\n" or "\n".
    std::istringstream lines(withoutCarriageReturns(shown));
    for (std::string line; std::getline(lines, line);) {
        // getline sets eof only when the last line had no '\n'; such a line keeps no newline, so a
        // console ending in "done" stays without one.
        const bool complete = !lines.eof();
        // The hint is dropped from both streams, so a slow machine changes neither the console nor
        // errorLines.
        if (line.rfind("kordlink: waiting for ", 0) == 0)
            continue;
        std::string& into = line.rfind("kordlink: ", 0) == 0 ? o.errorLines : o.console;
        into += line;
        if (complete)
            into += '\n';
    }
}

std::optional<std::string> fileIfAny(const fs::path& path)
{
    // A file that was never created gives nullopt, which differences tells apart from an empty
    // file.
    if (!fs::exists(path))
        return std::nullopt;
    return testkit::readFile(path);
}

// Bytes as one can read them in a report: printable ASCII as it is, the
// rest as \xHH.
std::string readable(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes.substr(0, 200)) {
        // The backslash is escaped too (as \x5c), so every "\x" in a report starts an escape; for
        // example 0x1b gives digits[1] and digits[11], that is "\x1b".
        if (b >= 0x20 && b < 0x7f && b != '\\') {
            out += static_cast<char>(b);
        } else {
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    // Only the first 200 bytes are shown, with "..." after them when there were more.
    return bytes.size() > 200 ? out + "..." : out;
}

// The first line where two texts part, with the lines around it.
std::string firstDifference(const std::string& expected, const std::string& got)
{
    std::istringstream a(expected), b(got);
    std::vector<std::string> left, right;
    for (std::string line; std::getline(a, line);)
        left.push_back(line);
    for (std::string line; std::getline(b, line);)
        right.push_back(line);
    std::size_t at = 0;
    while (at < left.size() && at < right.size() && left[at] == right[at])
        ++at;
    std::string out = "from line " + std::to_string(at + 1) + ":\n";
    // At most six lines from each side: the expected ones marked "-", the lines got marked "+".
    for (std::size_t i = at; i < at + 6 && i < left.size(); ++i)
        out += "  - " + left[i] + "\n";
    for (std::size_t i = at; i < at + 6 && i < right.size(); ++i)
        out += "  + " + right[i] + "\n";
    return out;
}

} // namespace

std::vector<RecordedSession> sessionsIn(const fs::path& folder)
{
    std::vector<RecordedSession> sessions;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Only subfolders are sessions; each one needs a "case" file, and one that fails to parse
        // stops the whole listing.
        if (!entry.is_directory())
            continue;
        std::string error;
        auto c = ReadGoldenCase(entry.path() / "case", error);
        if (!c)
            throw std::runtime_error(error);
        sessions.push_back({entry.path().filename().string(), entry.path(), *c});
    }
    // Sorted by folder name, so the order of the sessions does not depend on the order in which
    // the directory is listed.
    std::sort(sessions.begin(), sessions.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return sessions;
}

Outcome runSession(const RecordedSession& s, Face& face, const fs::path& work, const RunChanges& changes)
{
    const std::optional<PortOverride>& port = changes.port;
    const GoldenCase& c = s.c;
    // kordlink runs in work/run, so the output and input names passed as plain words resolve
    // there.
    const fs::path run = work / "run";
    fs::create_directories(run);
    // The port goes as a one-character word; input.txt is copied rather than used in place, so the
    // recorded one stays as it is for the comparison in differences.
    std::vector<std::string> words{std::string(1, c.port), c.command, c.output};
    if (fs::exists(s.folder / "input.txt")) {
        fs::copy_file(s.folder / "input.txt", run / "input.txt", fs::copy_options::overwrite_existing);
        words.push_back("input.txt");
    }
    // The link must come after the copy: it makes the output name the same file as input.txt.
    if (c.outputLinksInput)
        fs::create_hard_link(run / "input.txt", run / c.output);

    // The case's own port leads nowhere when another one is named.
    const fs::path ownLink = face.clockLink(c.port, work);
    const fs::path link = port ? port->link : ownLink;
    // The case's own link is removed even under an override, so nothing answers at the port the
    // case would use by itself.
    fs::remove(ownLink);
    fs::remove(link);
    std::unique_ptr<testkit::Simulator> sim;
    if (c.clock == GoldenCase::Present) {
        const fs::path scenario = s.folder / "scenario.scn";
        std::vector<std::string> options;
        // A replay replaces the scenario: the scenario path is passed only when it exists and no
        // replay is asked for.
        if (!changes.replay.empty())
            options = {"--replay", changes.replay.string()};
        sim = std::make_unique<testkit::Simulator>(
            "talvix-sim", work.string(), fs::exists(scenario) && options.empty() ? scenario.string() : "",
            options, link.string());
    } else if (c.clock == GoldenCase::RegularFile) {
        // Any other clock setting leaves the link removed, so kordlink finds nothing there.
        testkit::writeFile(link, kNotAClock);
    }

    std::vector<std::string> environment = changes.environment;
    if (!c.timeLimit.empty())
        environment.push_back("KORDLINK_TIMEOUT=" + c.timeLimit);
    if (port) {
        environment.push_back(port->variable);
        // A variable that is not honoured meets no clock: the time limit
        // ends such a run soon instead of a wait for Escape.
        if (c.timeLimit.empty())
            environment.push_back("KORDLINK_TIMEOUT=5");
    }
    // True when any press waits for console text; the face is told this when it starts kordlink.
    const bool watchesConsole = std::any_of(c.presses.begin(), c.presses.end(),
                                            [](const Press& p) { return p.when == Press::AfterConsoleText; });
    auto kordlink = face.start(c, words, run, work, c.port, link, watchesConsole, environment);

    Outcome o;
    std::size_t next = 0; // the presses in order, each once
    // Each tick looks only at the next press, so the presses fire strictly in order, at most one
    // per tick.
    o.exit = kordlink->wait(90s, [&] {
        if (next == c.presses.size())
            return;
        const Press& p = c.presses[next];
        bool due = false;
        switch (p.when) {
        // With no simulator there is no host byte count, so such a press never comes due and
        // allPressed ends false.
        case Press::AfterHostBytes: due = sim && sim->hostBytes() >= p.count; break;
        case Press::AfterOutputBytes:
            due = fs::exists(run / c.output) && fs::file_size(run / c.output) >= p.count;
            break;
        // Counts every occurrence in all that was shown so far: a count of 2 waits for the text's
        // second appearance.
        case Press::AfterConsoleText: due = testkit::occurrences(kordlink->shown(), p.text) >= p.count; break;
        }
        if (!due)
            return;
        if (p.key == Press::Interrupt)
            kordlink->interrupt();
        else
            kordlink->pressEscape(p.key == Press::EscapeTwice ? 2 : 1);
        // The face's pause comes only between two presses, never after the last one.
        if (++next < c.presses.size())
            std::this_thread::sleep_for(face.pauseBetweenPresses());
    });
    o.allPressed = next == c.presses.size();
    sortShownLines(kordlink->shown(), o);
    Outcome fromError;
    // Only the "kordlink: " lines of a separate error stream are kept; its other lines are
    // dropped.
    sortShownLines(kordlink->errorText(), fromError);
    o.errorLines += fromError.errorLines;
    // The process goes first, then afterRun, then the simulator, so whatever holds the line lets
    // go before the clock stops.
    kordlink.reset();
    face.afterRun();
    if (sim) {
        sim->stop();
        o.transcript = sim->transcript();
    }
    o.output = fileIfAny(run / c.output);
    // With the output linked to the input, the file is judged only as the input.
    if (c.outputLinksInput)
        o.output = std::nullopt; // that file is the input, checked below
    o.input = fileIfAny(run / "input.txt");
    if (c.clock == GoldenCase::RegularFile)
        o.portFile = fileIfAny(link);
    return o;
}

std::vector<std::string> differences(const RecordedSession& s, const Outcome& o)
{
    std::vector<std::string> found;
    // A run that did not end is reported alone; its other results would be partial.
    if (o.exit.timedOut) {
        found.push_back("kordlink did not end");
        return found;
    }
    if (!o.allPressed)
        found.push_back("kordlink ended before every key was pressed");
    if (o.exit.code != s.c.code) {
        found.push_back(
            "exit code " +
            (o.exit.signal != 0 ? "signal " + std::to_string(o.exit.signal) : std::to_string(o.exit.code)) +
            ", expected " + std::to_string(s.c.code) +
            (o.errorLines.empty() ? "" : "; it said:\n" + o.errorLines));
    } else if (o.exit.code == 0 && !o.errorLines.empty()) {
        found.push_back("a success that speaks of trouble:\n" + o.errorLines);
    } else if (o.exit.code != 0 && o.exit.code != kInterrupted && o.errorLines.empty() &&
               o.console.find(kUsageLine) == std::string::npos && !s.c.streamClosed(2)) {
        // A failure says why, or shows how kordlink is used; Ctrl-C is the
        // user's own doing; with standard error closed there is nowhere to say it.
        found.push_back("a failure that says nothing on standard error");
    }

    const fs::path expectedOut = s.folder / "expected.out";
    // expected.out decides both ways: when it exists the output must match it, and when it does
    // not, any output file is a difference.
    if (fs::exists(expectedOut)) {
        const std::string expected = testkit::readFile(expectedOut);
        if (!o.output)
            found.push_back("no output file");
        else if (*o.output != expected)
            found.push_back("output file differs: expected \"" + readable(expected) + "\", got \"" +
                            readable(*o.output) + "\"");
    } else if (o.output) {
        found.push_back("an output file was created: \"" + readable(*o.output) + "\"");
    }
    // A deleted input gives nullopt, which never equals the recorded text, and is shown as empty.
    if (fs::exists(s.folder / "input.txt") && o.input != testkit::readFile(s.folder / "input.txt"))
        found.push_back("the input file changed: now \"" + readable(o.input.value_or("")) + "\"");
    if (s.c.clock == GoldenCase::RegularFile && o.portFile != kNotAClock)
        found.push_back("the file in the port's place changed: now \"" + readable(o.portFile.value_or("")) +
                        "\"");

    // The wire is always compared; without a simulator the transcript stays empty, so it matches
    // only an empty recording.
    const std::string wire = testkit::readFile(s.folder / "expected.wire");
    if (o.transcript != wire)
        found.push_back("wire differs " + firstDifference(wire, o.transcript));
    const fs::path expectedConsole = s.folder / "expected.console";
    if (fs::exists(expectedConsole)) {
        // The recording loses its '\r' just as the shown console did, so line endings never count
        // as a difference.
        const std::string expected = withoutCarriageReturns(testkit::readFile(expectedConsole));
        if (o.console != expected)
            found.push_back("console differs " + firstDifference(expected, o.console));
    }
    return found;
}

void rewriteRecording(const RecordedSession& s, const Outcome& o)
{
    // A run with no output removes expected.out, so later runs will require that no output file is
    // created; the console recording and the case file are left as they are.
    if (o.output)
        testkit::writeFile(s.folder / "expected.out", *o.output);
    else
        fs::remove(s.folder / "expected.out");
    testkit::writeFile(s.folder / "expected.wire", o.transcript);
}

} // namespace kord::test
