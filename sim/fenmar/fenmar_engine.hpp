// A Fenmar clock's side of the race read, host bytes in, actions out: no
// file descriptors or clocks here (the shared runner performs the actions).
#pragma once

#include "runner.hpp"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace fenmar {

inline const std::string raceReadCommand("\x02\x81\x57\xD8\x80\x03", 6);
constexpr char ack = '\x06';
constexpr char endMark = '\x04';

struct Record {
    std::string bytes;
    std::string rest; // sent splitPauseMs after bytes when not empty
};

struct Scenario {
    // Answer to the first, second, ... race-read command; the last one
    // repeats. nullopt: the clock stays silent.
    std::vector<std::optional<std::string>> answers{std::string(1, ack)};
    std::vector<Record> records; // one per ACK after the answer
    bool endMark = true;         // false: silent after the last record
    bool hangUp = false;         // true: the line is closed after the last record
    int replyDelayMs = 5;
    int recordDelayMs = -1; // before each record and the end mark; -1: replyDelayMs
    int dribbleMs = 0;      // > 0: records go out one byte at a time, this far apart
    int splitPauseMs = 400;
    // >= 0: in the first read the clock falls silent once this many records
    // are acknowledged, and goes on with the next read.
    int stallAfter = -1;
};

// Scenario text, one statement a line ('#' starts a comment):
//   answer <bytes> | answer none     answer to the next race-read command
//   record <bytes> [| <bytes>]       a record; "|" splits it across a pause
//   end | silent | hangup            after the records: end mark, silence,
//                                    or the line closed
//   delay <ms>, record-delay <ms>, dribble <ms>, split-pause <ms>
//   stall-after <n>                  the first read stops after record n
// <bytes> are hex pairs (15, 0D) and "quoted text", in any mix.
std::optional<Scenario> parseScenario(std::istream& in, std::string& error);

class Engine : public sim::ClockEngine {
public:
    // exitAfterEnd: the clock stops half a second after its last reply.
    explicit Engine(Scenario scenario, bool exitAfterEnd = false)
        : scenario_(std::move(scenario)), exitAfterEnd_(exitAfterEnd)
    {}

    void feed(std::uint8_t byte, std::vector<sim::Action>& out) override;

    int commands() const { return commands_; }
    int acks() const { return acks_; }

private:
    void sendRecord(const Record& r, std::vector<sim::Action>& out) const;
    void sendBytes(const std::string& bytes, unsigned firstDelayMs, std::vector<sim::Action>& out) const;

    Scenario scenario_;
    bool exitAfterEnd_;
    std::string inbox_; // the latest bytes, as long as a command
    bool answered_ = false;
    bool finished_ = false;
    bool stalled_ = false;
    std::size_t nextRecord_ = 0;
    std::size_t recordsAcked_ = 0; // records the host has acknowledged: gone from the clock
    int commands_ = 0;
    int acks_ = 0;
};

} // namespace fenmar
