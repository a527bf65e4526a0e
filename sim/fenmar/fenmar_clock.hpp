// A Fenmar clock's side of the race read, played from a scenario on a file
// descriptor (the master side of a pseudo-terminal).
#pragma once

#include <atomic>
#include <chrono>
#include <iosfwd>
#include <mutex>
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
};

// Scenario text, one statement a line ('#' starts a comment):
//   answer <bytes> | answer none     answer to the next race-read command
//   record <bytes> [| <bytes>]       a record; "|" splits it across a pause
//   end | silent | hangup            after the records: end mark, silence,
//                                    or the line closed
//   delay <ms>, record-delay <ms>, dribble <ms>, split-pause <ms>
// <bytes> are hex pairs (15, 0D) and "quoted text", in any mix.
std::optional<Scenario> parseScenario(std::istream& in, std::string& error);

struct Event {
    std::chrono::system_clock::time_point when;
    bool fromHost;
    std::string bytes;
};

// "hh:mm:ss.mmm host>clock 02 81 57 D8 80 03"
std::string formatEvent(const Event& e);

class Clock {
public:
    explicit Clock(Scenario scenario) : scenario(std::move(scenario)) {}

    // Serves the host on fd until stop is set, or, with exitAfterEnd, a short
    // while after the end mark went out, or once a hang-up is due (the caller
    // then closes the line). Each exchange is written to log.
    void run(int fd, const std::atomic<bool>& stop, std::ostream* log = nullptr, bool exitAfterEnd = false);

    std::vector<Event> events() const;
    // Everything the host sent, in order.
    std::string fromHost() const;
    int commandsReceived() const { return commands.load(); }
    int acksReceived() const { return acks.load(); }
    bool hungUp() const { return hungUp_.load(); }

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
    };
    void onHostBytes(const std::string& bytes, std::vector<Pending>& out);
    // Queues bytes from start on, one at a time when dribbling; returns when
    // the last of them is due.
    std::chrono::steady_clock::time_point queue(std::chrono::steady_clock::time_point start,
                                                const std::string& bytes, std::vector<Pending>& out) const;
    void record(bool fromHost, const std::string& bytes, std::ostream* log);

    Scenario scenario;
    std::string inbox;
    bool answered = false;
    bool finished = false;
    std::size_t nextRecord = 0;
    std::atomic<int> commands{0};
    std::atomic<int> acks{0};
    std::atomic<bool> hungUp_{false};
    mutable std::mutex eventsMutex;
    std::vector<Event> log_;
};

} // namespace fenmar
