#include "fenmar_clock.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <istream>
#include <ostream>
#include <sstream>

namespace fenmar {

namespace {

// Reads hex pairs and "quoted text" up to the end of the text or a "|".
bool parseBytes(std::istringstream& in, std::string& out, bool& sawBar, std::string& error)
{
    sawBar = false;
    in >> std::ws;
    while (in.peek() != EOF) {
        if (in.peek() == '|') {
            in.get();
            sawBar = true;
            return true;
        }
        if (in.peek() == '"') {
            in.get();
            std::string text;
            std::getline(in, text, '"');
            out += text;
        } else {
            std::string token;
            in >> token;
            if (token.size() != 2 || !std::isxdigit(static_cast<unsigned char>(token[0])) ||
                !std::isxdigit(static_cast<unsigned char>(token[1]))) {
                error = "not a hex byte: " + token;
                return false;
            }
            out += static_cast<char>(std::stoi(token, nullptr, 16));
        }
        in >> std::ws;
    }
    return true;
}

} // namespace

std::optional<Scenario> parseScenario(std::istream& in, std::string& error)
{
    Scenario s;
    s.answers.clear();
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos && line.find('"') > hash)
            line.erase(hash);
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword))
            continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        bool bar = false;
        if (keyword == "answer") {
            std::string rest;
            std::getline(words, rest);
            if (rest.find_first_not_of(" \t") != std::string::npos &&
                rest.substr(rest.find_first_not_of(" \t"), 4) == "none") {
                s.answers.emplace_back(std::nullopt);
                continue;
            }
            std::istringstream restIn(rest);
            std::string bytes;
            if (!parseBytes(restIn, bytes, bar, error) || bar || bytes.empty()) {
                error = where + (error.empty() ? "bad answer" : error);
                return std::nullopt;
            }
            s.answers.emplace_back(bytes);
        } else if (keyword == "record") {
            Record r;
            if (!parseBytes(words, r.bytes, bar, error) ||
                (bar && (!parseBytes(words, r.rest, bar, error) || bar))) {
                error = where + (error.empty() ? "bad record" : error);
                return std::nullopt;
            }
            s.records.push_back(r);
        } else if (keyword == "end") {
            s.endMark = true;
            s.hangUp = false;
        } else if (keyword == "silent") {
            s.endMark = false;
            s.hangUp = false;
        } else if (keyword == "hangup") {
            s.endMark = false;
            s.hangUp = true;
        } else if (keyword == "delay" && (words >> s.replyDelayMs)) {
        } else if (keyword == "record-delay" && (words >> s.recordDelayMs)) {
        } else if (keyword == "dribble" && (words >> s.dribbleMs)) {
        } else if (keyword == "split-pause" && (words >> s.splitPauseMs)) {
        } else {
            error = where + "unknown statement: " + keyword;
            return std::nullopt;
        }
    }
    if (s.answers.empty())
        s.answers.emplace_back(std::string(1, ack));
    return s;
}

std::string formatEvent(const Event& e)
{
    const auto t = std::chrono::system_clock::to_time_t(e.when);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(e.when.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms));
    std::string out = std::string(stamp) + (e.fromHost ? " host>clock" : " clock>host");
    for (unsigned char c : e.bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", c);
        out += hex;
    }
    return out;
}

void Clock::record(bool fromHost, const std::string& bytes, std::ostream* log)
{
    Event e{std::chrono::system_clock::now(), fromHost, bytes};
    if (log)
        *log << formatEvent(e) << std::endl;
    std::lock_guard lock(eventsMutex);
    log_.push_back(std::move(e));
}

std::vector<Event> Clock::events() const
{
    std::lock_guard lock(eventsMutex);
    return log_;
}

std::string Clock::fromHost() const
{
    std::string all;
    for (const Event& e : events())
        if (e.fromHost)
            all += e.bytes;
    return all;
}

std::chrono::steady_clock::time_point Clock::queue(std::chrono::steady_clock::time_point start,
                                                   const std::string& bytes, std::vector<Pending>& out) const
{
    if (scenario.dribbleMs <= 0) {
        out.push_back({start, bytes});
        return start;
    }
    auto due = start;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            due += std::chrono::milliseconds(scenario.dribbleMs);
        out.push_back({due, bytes.substr(i, 1)});
    }
    return due;
}

void Clock::onHostBytes(const std::string& bytes, std::vector<Pending>& out)
{
    using namespace std::chrono;
    // The clock answers only after it has finished what it was sending, and
    // a dribbling clock keeps its pace between what it sends.
    const auto now = steady_clock::now();
    const auto gap = milliseconds(std::max(scenario.dribbleMs, 0));
    auto at = [&](int delayMs) {
        auto t = now + milliseconds(delayMs);
        for (const Pending& p : out)
            t = std::max(t, p.due + gap);
        return t;
    };
    const int recordDelay = scenario.recordDelayMs >= 0 ? scenario.recordDelayMs : scenario.replyDelayMs;
    inbox += bytes;
    for (;;) {
        // The command may come again at any point: each one gets the next answer.
        const auto cmd = inbox.find(raceReadCommand);
        const auto ackAt = inbox.find(ack);
        if (cmd != std::string::npos && (ackAt == std::string::npos || cmd < ackAt)) {
            inbox.erase(0, cmd + raceReadCommand.size());
            const std::size_t i = std::min<std::size_t>(commands++, scenario.answers.size() - 1);
            if (scenario.answers[i]) {
                out.push_back({at(scenario.replyDelayMs), *scenario.answers[i]});
                answered = true;
            }
            continue;
        }
        if (ackAt == std::string::npos)
            break;
        inbox.erase(0, ackAt + 1);
        ++acks;
        if (!answered || finished)
            continue;
        if (nextRecord < scenario.records.size()) {
            const Record& r = scenario.records[nextRecord++];
            const auto last = queue(at(recordDelay), r.bytes, out);
            if (!r.rest.empty())
                queue(last + milliseconds(scenario.splitPauseMs), r.rest, out);
        } else {
            finished = true;
            if (scenario.endMark)
                out.push_back({at(recordDelay), std::string(1, endMark)});
        }
    }
    // Only a partial command can still be completed by later bytes.
    if (inbox.size() > raceReadCommand.size())
        inbox.erase(0, inbox.size() - raceReadCommand.size());
}

void Clock::run(int fd, const std::atomic<bool>& stop, std::ostream* log, bool exitAfterEnd)
{
    using namespace std::chrono;
    std::vector<Pending> pending;
    std::optional<steady_clock::time_point> quitAt;
    while (!stop.load()) {
        auto now = steady_clock::now();
        int timeout = 50;
        for (const Pending& p : pending)
            timeout = std::min<int>(timeout,
                                    std::max<long long>(0, duration_cast<milliseconds>(p.due - now).count()));
        pollfd pfd{fd, POLLIN, 0};
        const int n = ::poll(&pfd, 1, timeout);
        if (n < 0 && errno != EINTR)
            return;
        if (n > 0 && (pfd.revents & POLLIN)) {
            char buf[512];
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got > 0) {
                const std::string bytes(buf, static_cast<std::size_t>(got));
                record(true, bytes, log);
                onHostBytes(bytes, pending);
            }
        }
        now = steady_clock::now();
        // Due replies go out in the order they were scheduled.
        std::stable_sort(pending.begin(), pending.end(),
                         [](const Pending& a, const Pending& b) { return a.due < b.due; });
        while (!pending.empty() && pending.front().due <= now) {
            const std::string bytes = pending.front().bytes;
            pending.erase(pending.begin());
            if (::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()))
                record(false, bytes, log);
        }
        if (scenario.hangUp && finished && pending.empty()) {
            hungUp_ = true;
            return;
        }
        if (exitAfterEnd && finished && pending.empty() && !quitAt)
            quitAt = now + milliseconds(500);
        if (quitAt && now >= *quitAt)
            return;
    }
}

} // namespace fenmar
