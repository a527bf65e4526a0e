#include "simulator.hpp"

#include "temp_files.hpp"
#include "wire_log.hpp"

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace testkit {

Simulator::Simulator(const char* program, const std::string& folder, const std::string& scenario,
                     const std::vector<std::string>& extra, const std::string& link)
    : link_(link.empty() ? folder + "/com1" : link), logPath_(folder + "/sim.log")
{
    const std::string ready = folder + "/sim.ready";
    std::vector<std::string> argv{binary(program), "--link", link_,           "--log", logPath_,
                                  "--ready",       ready,    "--max-seconds", "120"};
    if (!scenario.empty()) {
        argv.push_back("--scenario");
        argv.push_back(scenario);
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    // An earlier simulator's ready file in the same folder would pass for
    // this one's, with its log not yet started afresh.
    std::filesystem::remove(ready);
    process_ = std::make_unique<Process>(argv, std::vector<std::string>{}, nullptr);
    // The clock keeps its time beside other tests: a simulator held off the
    // processor 25 ms mid-record would end a transmission the real clock
    // never ends. Only root may raise a priority; elsewhere this does nothing.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(process_->pid()), -10);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(ready)) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error(std::string(program) + " did not get ready");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    device_ = readFile(ready);
    while (!device_.empty() && device_.back() == '\n')
        device_.pop_back();
}

Simulator::~Simulator() { stop(); }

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
    for (const wire::Entry& e : entriesOf(log()))
        if (e.tag == wire::Tag::Host)
            times.insert(times.end(), e.bytes.size(), e.micros);
    return times;
}

std::size_t Simulator::hostBytes() const { return hostByteTimes().size(); }

std::string transcriptOf(const std::string& logPath, std::size_t perLine)
{
    return wire::transcript(entriesOf(readFile(logPath)), perLine);
}

std::string fromHostOf(const std::string& logPath)
{
    std::string bytes;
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

std::size_t occurrences(const std::string& bytes, const std::string& pattern)
{
    std::size_t count = 0;
    for (std::size_t at = bytes.find(pattern); !pattern.empty() && at != std::string::npos;
         at = bytes.find(pattern, at + pattern.size()))
        ++count;
    return count;
}

} // namespace testkit
