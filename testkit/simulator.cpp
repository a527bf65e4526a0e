/*
 * Starts the simulator program as a child with a link path, a wire log and a ready file. It waits
 * until the ready file has content and takes the device name from it. stop, kill and the
 * destructor end the child. Each log query re-reads the whole file and parses what has been
 * written so far, throwing on a line that is not a wire log line. Free functions give the same
 * answers from a log path alone, and helpers combine notes and count byte patterns.
 */
#include "simulator.hpp"

#include "temp_files.hpp"
#include "wire_log.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace testkit {

// With no link named, the link is com1 in the folder; the log is always sim.log there.
Simulator::Simulator(const SimulatorSetup& setup)
    : link_(setup.link.empty() ? setup.folder + "/com1" : setup.link), logPath_(setup.folder + "/sim.log")
{
    const std::string ready = setup.folder + "/sim.ready";
    Launch launch;
    // binDir, when given, takes the place of the build's own program folder.
    launch.argv = {setup.binDir.empty() ? binary(setup.program) : setup.binDir + "/" + setup.program,
                   "--link",
                   link_,
                   "--log",
                   logPath_,
                   "--ready",
                   ready};
    // Only a positive maxSeconds is passed on; zero or less leaves the option off.
    if (setup.maxSeconds > 0)
        launch.argv.insert(launch.argv.end(), {"--max-seconds", std::to_string(setup.maxSeconds)});
    if (!setup.scenario.empty())
        launch.argv.insert(launch.argv.end(), {"--scenario", setup.scenario});
    launch.argv.insert(launch.argv.end(), setup.extra.begin(), setup.extra.end());
    // Otherwise output goes to the null device and errors to this process's own standard error.
    if (setup.streamsInFolder) {
        launch.outputFile = setup.folder + "/sim.out";
        launch.errorFile = setup.folder + "/sim.err";
    }
    // An earlier simulator's ready file in the same folder would pass for
    // this one's, with its log not yet started afresh.
    std::filesystem::remove(ready);
    process_ = std::make_unique<Process>(launch);
    // The clock keeps its time beside other tests: a simulator held off the
    // processor 25 ms mid-record would end a transmission the real clock
    // never ends. Only root may raise a priority; elsewhere this does nothing.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(process_->pid()), -10);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for the file to have content as well as exist, so a file created but not yet written
    // is not read as ready.
    while (!std::filesystem::exists(ready) || std::filesystem::file_size(ready) == 0) {
        // A zero-length wait only polls: timedOut means the child is still running.
        if (const Exit exit = process_->wait(std::chrono::milliseconds(0)); !exit.timedOut) {
            process_.reset();
            throw std::runtime_error(std::string(setup.program) + " ended with status " +
                                     std::to_string(exit.code) + " before it was ready");
        }
        // The child gets 10 s in all to become ready.
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error(std::string(setup.program) + " did not get ready");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    device_ = readFile(ready);
    // Trailing newlines are dropped so the device name can be used as a path.
    while (!device_.empty() && device_.back() == '\n')
        device_.pop_back();
}

Simulator::~Simulator() { stop(); }

// A second call does nothing, since process_ is then empty. If the child outlives the 5 s wait,
// the Process destructor kills it.
void Simulator::stop()
{
    if (!process_)
        return;
    process_->signal(SIGTERM);
    process_->wait(std::chrono::seconds(5));
    process_.reset();
}

void Simulator::kill()
{
    if (!process_)
        return;
    process_->signal(SIGKILL);
    process_->wait(std::chrono::seconds(5));
    process_.reset();
}

std::string Simulator::log() const { return readFile(logPath_); }

namespace {

// The log as the simulator has written it so far.
std::vector<wire::Entry> entriesOf(const std::string& text)
{
    wire::Parsed parsed = wire::parseSoFar(text);
    // A nonzero badLine names the line that failed; zero means every line parsed.
    if (parsed.badLine != 0)
        throw std::runtime_error("wire log line " + std::to_string(parsed.badLine) +
                                 " is not a wire log line");
    return std::move(parsed.entries);
}

} // namespace

std::string Simulator::transcript() const { return transcriptOf(logPath_); }

std::vector<std::string> Simulator::notes() const { return notesOf(logPath_); }

std::string Simulator::fromHost() const { return fromHostOf(logPath_); }

std::vector<std::string> Simulator::clockWrites() const { return clockWritesOf(logPath_); }

std::vector<long long> Simulator::hostByteTimes() const
{
    std::vector<long long> times;
    // Each host byte gets its write's time: "100 H 47 53" adds 100 twice.
    for (const wire::Entry& e : entriesOf(log()))
        if (e.tag == wire::Tag::Host)
            times.insert(times.end(), e.bytes.size(), e.micros);
    return times;
}

std::size_t Simulator::hostBytes() const { return hostByteTimes().size(); }

std::string transcriptOf(const std::string& logPath, std::size_t perLine)
{
    // perLine is passed through as it stands.
    return wire::transcript(entriesOf(readFile(logPath)), perLine);
}

std::string fromHostOf(const std::string& logPath)
{
    std::string bytes;
    // The host's bytes from every write, joined in log order.
    for (const wire::Entry& e : entriesOf(readFile(logPath)))
        if (e.tag == wire::Tag::Host)
            bytes.append(e.bytes.begin(), e.bytes.end());
    return bytes;
}

std::vector<std::string> clockWritesOf(const std::string& logPath)
{
    std::vector<std::string> writes;
    for (const wire::Entry& e : entriesOf(readFile(logPath)))
        if (e.tag == wire::Tag::Clock)
            writes.emplace_back(e.bytes.begin(), e.bytes.end());
    return writes;
}

std::vector<std::string> notesOf(const std::string& logPath)
{
    std::vector<std::string> notes;
    for (const wire::Entry& e : entriesOf(readFile(logPath)))
        if (e.tag == wire::Tag::Note)
            notes.push_back(e.note);
    return notes;
}

std::int64_t latestWriteMs(const std::vector<std::string>& notes)
{
    std::int64_t latest = 0;
    // Notes for which lateWriteMs gives nothing count as 0, so the result is 0 when none has a
    // value.
    for (const std::string& note : notes)
        latest = std::max(latest, wire::lateWriteMs(note).value_or(0));
    return latest;
}

std::int64_t latestWriteMs(std::initializer_list<const Simulator*> simulators)
{
    std::int64_t latest = 0;
    for (const Simulator* simulator : simulators)
        if (simulator && std::filesystem::exists(simulator->logPath()))
            latest = std::max(latest, latestWriteMs(simulator->notes()));
    return latest;
}

std::size_t occurrences(const std::string& bytes, const std::string& pattern)
{
    std::size_t count = 0;
    // Matches do not overlap, because the search resumes after each one: "aaaa" holds "aa" twice.
    // An empty pattern counts 0.
    for (std::size_t at = bytes.find(pattern); !pattern.empty() && at != std::string::npos;
         at = bytes.find(pattern, at + pattern.size()))
        ++count;
    return count;
}

} // namespace testkit
