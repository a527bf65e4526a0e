// Fuzz target: the simulators' scenario files, talvix-sim's and fenmar-sim's.
//
// Input layout:
//   byte 0   bit 0 clear: a talvix-sim scenario; set: a fenmar-sim scenario
//   the rest the scenario file, byte for byte
//
// Rules checked: a file the parser refuses comes with a message that names a
// line of the file (talvix: its line number and a message; fenmar: "line <n>:
// " and why); a file it takes (talvix: with at most 64 KiB of data) drives
// its clock through a few exchanges without a crash, and the fenmar clock
// sends no more than the file asks for. The
// fuzzer's memory limit stands for "no file makes the parser take more
// than a small machine has", its time limit for "no hang".
#include "engine.hpp"
#include "fenmar_engine.hpp"
#include "scenario.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kMaxDrivenData = 64 * 1024;

[[noreturn]] void finding(const std::string& rule)
{
    std::fprintf(stderr, "\n*** FINDING: %s\n", rule.c_str());
    std::abort();
}

// Lines as the parsers count them: a last line without its newline counts.
int linesIn(std::string_view text)
{
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

std::size_t sentBytes(const std::vector<sim::Action>& actions)
{
    std::size_t n = 0;
    for (const sim::Action& a : actions)
        n += a.kind == sim::Action::Kind::Send ? a.bytes.size() : 0;
    return n;
}

void talvixScenario(std::string_view text)
{
    talvix::ParseResult parsed = talvix::parseScenario(text);
    if (!parsed.ok) {
        if (parsed.line < 1 || parsed.line > linesIn(text) || parsed.message.empty())
            finding("refused at line " + std::to_string(parsed.line) + " of " +
                    std::to_string(linesIn(text)) + ": \"" + parsed.message + "\"");
        return;
    }
    std::size_t data = 0;
    for (const talvix::Frame& f : parsed.scenario.frames) {
        if (f.line < 1 || f.line > linesIn(text))
            finding("a frame at line " + std::to_string(f.line));
        for (const talvix::DataPiece& piece : f.data)
            data += piece.bytes.size();
    }
    // The clock writes a byte at a time: a scenario of megabytes takes the
    // simulator hours on the line and this target seconds a run.
    if (data > kMaxDrivenData)
        return;
    // Each frame once: a status query, then the commands that read, GF, GR and
    // GV in turn, with a checksum byte each.
    talvix::Engine engine(std::move(parsed.scenario));
    std::vector<sim::Action> out;
    const std::string codes = "lrv";
    for (std::size_t i = 0; i < 6; ++i) {
        for (char c : std::string("ADGSADG") + codes[i % codes.size()] + '\0')
            engine.feed(static_cast<std::uint8_t>(c), out);
    }
    static_cast<void>(sentBytes(out));
}

void fenmarScenario(std::string_view text)
{
    std::istringstream in{std::string(text)};
    std::string error;
    const std::optional<fenmar::Scenario> parsed = fenmar::parseScenario(in, error);
    if (!parsed) {
        int line = 0;
        if (std::sscanf(error.c_str(), "line %d: ", &line) != 1 || error.find(": ") == std::string::npos ||
            line < 1 || line > linesIn(text))
            finding("refused with \"" + error + "\"");
        return;
    }
    if (parsed->answers.empty())
        finding("a scenario with no answer to the race-read command");
    std::size_t asked = 0;
    for (const auto& a : parsed->answers)
        asked += a ? a->size() : 0;
    for (const fenmar::Record& r : parsed->records)
        asked += r.bytes.size() + r.rest.size();
    fenmar::Engine engine(*parsed);
    std::vector<sim::Action> out;
    for (int command = 0; command < 3; ++command)
        for (char c : fenmar::raceReadCommand)
            engine.feed(static_cast<std::uint8_t>(c), out);
    for (std::size_t i = 0; i <= parsed->records.size(); ++i)
        engine.feed(static_cast<std::uint8_t>(fenmar::ack), out);
    // Three answers at most, each record once, the end mark.
    if (sentBytes(out) > asked * 3 + 1)
        finding("the clock sent " + std::to_string(sentBytes(out)) + " bytes for a scenario of " +
                std::to_string(asked));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        fenmarScenario(text);
    else
        talvixScenario(text);
    return 0;
}
