// A recorded session (golden/*) run for real: kordlink against talvix-sim,
// the user's keys pressed at their moments, and what came of it compared
// with what was recorded. Written once; each system where kordlink runs is a
// Face that starts the program and presses its keys.
#pragma once

#include "golden_case.hpp"
#include "process.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kord::test {

struct RecordedSession {
    std::string name;
    std::filesystem::path folder;
    GoldenCase c;
};

// A session in a test's name and report.
inline void PrintTo(const RecordedSession& s, std::ostream* os) { *os << s.name; }

// Every session in `folder`, by name; a bad case file throws with its reason.
std::vector<RecordedSession> sessionsIn(const std::filesystem::path& folder);

// kordlink as one face started it.
class RunningKordlink {
public:
    virtual ~RunningKordlink() = default;
    // `tick` runs every few milliseconds until the program ends.
    virtual testkit::Exit wait(std::chrono::milliseconds limit, const std::function<void()>& tick) = 0;
    virtual void pressEscape(int times) = 0;
    virtual void interrupt() = 0;
    // Everything shown so far: standard output, and standard error where it
    // shares the console.
    virtual std::string shown() = 0;
    // Standard error where it has a place of its own.
    virtual std::string errorText() { return {}; }
};

class Face {
public:
    virtual ~Face() = default;
    virtual bool runs(const GoldenCase& c) const = 0;
    // Where the clock behind COMn is put for a run in `work`.
    virtual std::filesystem::path clockLink(char port, const std::filesystem::path& work) const = 0;
    // kordlink with `words` in folder `run`; `environment` adds to its own;
    // the case says which standard streams it starts without and its
    // file-size limit.
    virtual std::unique_ptr<RunningKordlink> start(const GoldenCase& c, const std::vector<std::string>& words,
                                                   const std::filesystem::path& run,
                                                   const std::filesystem::path& work, char port,
                                                   const std::filesystem::path& link, bool watchesConsole,
                                                   const std::vector<std::string>& environment) = 0;
    // Between two presses: the time the system needs to tell them apart.
    virtual std::chrono::milliseconds pauseBetweenPresses() const { return {}; }
    // After the run, before the clock goes: whatever still holds the line lets go.
    virtual void afterRun() {}
};

struct Outcome {
    testkit::Exit exit;
    bool allPressed = true;
    std::string console;    // what kordlink showed, without its "kordlink: " lines
    std::string errorLines; // its "kordlink: " lines, a long wait's hint left out
    std::string transcript; // the wire, as the recorded sessions keep it
    std::optional<std::string> output;
    std::optional<std::string> input;    // the input file after the run
    std::optional<std::string> portFile; // a regular file in the port's place, after the run
};

// Another port than the case's own: a variable kordlink is given
// (KORDLINK_COM1=COM7) and the place the clock is put instead.
struct PortOverride {
    std::string variable;
    std::filesystem::path link;
};

// What a run may change of a session's own set-up.
struct RunChanges {
    std::optional<PortOverride> port;
    // A wire log the simulator replays instead of the session's scenario.
    std::filesystem::path replay;
    std::vector<std::string> environment; // more for kordlink's own
};

// The session in folder `work`: the clock's wire log is left in work/sim.log.
Outcome runSession(const RecordedSession& s, Face& face, const std::filesystem::path& work,
                   const RunChanges& changes = {});

// What differs from the recording, a line each; empty when nothing does.
std::vector<std::string> differences(const RecordedSession& s, const Outcome& o);

// UPDATE_GOLDEN: the recording becomes what this run did.
void rewriteRecording(const RecordedSession& s, const Outcome& o);

} // namespace kord::test
