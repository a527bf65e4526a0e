/*
 * Reads scenario text into a Scenario and plays a Fenmar clock's side of the race read from it.
 * parseScenario takes one statement a line and stops at the first bad one, naming its line in
 * error. Engine::feed watches host bytes for the race-read command, which restarts the exchange
 * with the next scripted answer. It also watches for ACKs: each one after an answer sends the next
 * unacknowledged record, then the end mark or a hang-up, as timed Send actions.
 */
#include "fenmar_engine.hpp"

#include "tr.hpp"

#include <algorithm>
#include <cctype>
#include <istream>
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
            if (in.eof()) {
                error = i18n::tr("text without its closing quote");
                return false;
            }
            out += text;
        } else {
            // A hex token runs to the next blank, so "0D|" is rejected as not a hex byte rather
            // than split at the bar.
            std::string token;
            in >> token;
            if (token.size() != 2 || !std::isxdigit(static_cast<unsigned char>(token[0])) ||
                !std::isxdigit(static_cast<unsigned char>(token[1]))) {
                error = i18n::tr("not a hex byte: %s", token);
                return false;
            }
            out += static_cast<char>(std::stoi(token, nullptr, 16));
        }
        in >> std::ws;
    }
    return true;
}

// The rest of the statement is one whole number: "delay 5O0" is no delay of 5.
bool wholeNumber(std::istringstream& words, int& value)
{
    int read = 0;
    // Example: "delay 5O0" reads 5 but leaves "O0", so it fails; a negative number passes here.
    if (!(words >> read) || !(words >> std::ws).eof())
        return false;
    value = read;
    return true;
}

} // namespace

std::optional<Scenario> parseScenario(std::istream& in, std::string& error)
{
    Scenario s;
    // The default single ACK is dropped so the first answer statement becomes answers[0]; it comes
    // back at the end when no answer statement was given.
    s.answers.clear();
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A '#' is cut only when the line's first quote, if any, comes after it; when quoted text
        // precedes the '#', the whole line is kept.
        if (const auto hash = line.find('#'); hash != std::string::npos && line.find('"') > hash)
            line.erase(hash);
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword))
            continue;
        const std::string line = std::to_string(number);
        const auto where = [&line](const std::string& what) { return i18n::tr("line %s: %s", line, what); };
        bool bar = false;
        if (keyword == "answer") {
            std::string rest;
            std::getline(words, rest);
            // Only the four characters after the blanks are compared with "none".
            if (rest.find_first_not_of(" \t") != std::string::npos &&
                rest.substr(rest.find_first_not_of(" \t"), 4) == "none") {
                s.answers.emplace_back(std::nullopt);
                continue;
            }
            std::istringstream restIn(rest);
            std::string bytes;
            // An answer may not be split by '|' and may not be empty; with no parse error the
            // message is "bad answer".
            if (!parseBytes(restIn, bytes, bar, error) || bar || bytes.empty()) {
                error = where(error.empty() ? i18n::tr("bad answer") : error);
                return std::nullopt;
            }
            s.answers.emplace_back(bytes);
        } else if (keyword == "record") {
            Record r;
            // After a '|', the second part goes to rest and may not hold another '|'.
            if (!parseBytes(words, r.bytes, bar, error) ||
                (bar && (!parseBytes(words, r.rest, bar, error) || bar))) {
                error = where(error.empty() ? i18n::tr("bad record") : error);
                return std::nullopt;
            }
            s.records.push_back(r);
        } else if (keyword == "end") {
            // end, silent and hangup each set both flags, so the last of them in the text wins.
            s.endMark = true;
            s.hangUp = false;
        } else if (keyword == "silent") {
            s.endMark = false;
            s.hangUp = false;
        } else if (keyword == "hangup") {
            s.endMark = false;
            s.hangUp = true;
        } else if (keyword == "delay" && wholeNumber(words, s.replyDelayMs)) {
        } else if (keyword == "record-delay" && wholeNumber(words, s.recordDelayMs)) {
        } else if (keyword == "dribble" && wholeNumber(words, s.dribbleMs)) {
        } else if (keyword == "split-pause" && wholeNumber(words, s.splitPauseMs)) {
        } else if (keyword == "stall-after" && wholeNumber(words, s.stallAfter) && s.stallAfter >= 0) {
        } else {
            // Also reached when a number statement's value is not a whole number or stall-after is
            // negative, so "delay soon" is reported as an unknown statement.
            error = where(i18n::tr("unknown statement: %s", keyword));
            return std::nullopt;
        }
    }
    if (s.answers.empty())
        s.answers.emplace_back(std::string(1, ack));
    return s;
}

namespace {

unsigned ms(int value) { return static_cast<unsigned>(std::max(value, 0)); }

sim::Action send(const std::string& bytes, unsigned delayMs)
{
    return sim::Action::send(wire::Bytes(bytes.begin(), bytes.end()), delayMs);
}

} // namespace

void Engine::sendBytes(const std::string& bytes, unsigned firstDelayMs, std::vector<sim::Action>& out) const
{
    // With dribbling, each byte is its own Send: "abc" with firstDelayMs 5 and dribbleMs 10 goes
    // out at 5, 15 and 25 ms.
    if (scenario_.dribbleMs <= 0) {
        out.push_back(send(bytes, firstDelayMs));
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out.push_back(send(bytes.substr(i, 1), i == 0 ? firstDelayMs : ms(scenario_.dribbleMs)));
}

void Engine::sendRecord(const Record& r, std::vector<sim::Action>& out) const
{
    const int recordDelay = scenario_.recordDelayMs >= 0 ? scenario_.recordDelayMs : scenario_.replyDelayMs;
    sendBytes(r.bytes, ms(recordDelay), out);
    if (!r.rest.empty())
        sendBytes(r.rest, ms(scenario_.splitPauseMs), out);
}

void Engine::feed(std::uint8_t byte, std::vector<sim::Action>& out)
{
    inbox_ += static_cast<char>(byte);
    // The command may come again at any point: each one gets the next answer.
    if (inbox_.size() >= raceReadCommand.size() &&
        inbox_.compare(inbox_.size() - raceReadCommand.size(), raceReadCommand.size(), raceReadCommand) ==
            0) {
        inbox_.clear();
        // A new read: a record sent but never acknowledged was not stored by
        // the host, so the clock still holds it and sends it first.
        nextRecord_ = recordsAcked_;
        // Resetting these lets a stalled or finished read go on; stalled_ stays set, so a stall
        // happens only once.
        answered_ = false;
        finished_ = false;
        // commands_ counts from 0 here: with answers {15, 02 41 06}, the first command gets 15,
        // and the second and every later one get 02 41 06.
        const std::size_t i = std::min<std::size_t>(commands_++, scenario_.answers.size() - 1);
        out.push_back(sim::Action::note("race-read command " + std::to_string(commands_)));
        if (scenario_.answers[i]) {
            out.push_back(send(*scenario_.answers[i], ms(scenario_.replyDelayMs)));
            answered_ = true;
        } else {
            out.push_back(sim::Action::note("answer silent"));
        }
        return;
    }
    if (static_cast<char>(byte) != ack) {
        // Only a partial command can still be completed by later bytes.
        if (inbox_.size() > raceReadCommand.size())
            inbox_.erase(0, inbox_.size() - raceReadCommand.size());
        return;
    }
    inbox_.clear();
    ++acks_;
    // Before an answer, after a silent answer, or after the end or a stall, an ACK sends nothing.
    if (!answered_ || finished_)
        return;
    // With three records, the first ACK after the answer sends record 1 and the fourth brings the
    // end; a new command after the second ACK resends record 2.
    recordsAcked_ = nextRecord_; // the ACK after a record is its acknowledgement
    // With stallAfter 2, the third ACK acknowledges record 2 and nothing follows; after the next
    // command, its first ACK sends record 3.
    if (!stalled_ && scenario_.stallAfter >= 0 &&
        recordsAcked_ == static_cast<std::size_t>(scenario_.stallAfter)) {
        stalled_ = true;
        finished_ = true;
        out.push_back(sim::Action::note("stalled after record " + std::to_string(recordsAcked_)));
        return;
    }
    if (nextRecord_ < scenario_.records.size()) {
        out.push_back(sim::Action::note("record " + std::to_string(nextRecord_ + 1) + " of " +
                                        std::to_string(scenario_.records.size())));
        sendRecord(scenario_.records[nextRecord_++], out);
        return;
    }
    finished_ = true;
    const int recordDelay = scenario_.recordDelayMs >= 0 ? scenario_.recordDelayMs : scenario_.replyDelayMs;
    // The end mark waits the record delay, and a hang-up follows it at once; with exitAfterEnd the
    // line closes 500 ms later, even when no end mark was sent.
    if (scenario_.endMark)
        out.push_back(send(std::string(1, endMark), ms(recordDelay)));
    if (scenario_.hangUp)
        out.push_back(sim::Action::hangup("hangup"));
    else if (exitAfterEnd_)
        out.push_back(sim::Action::hangup("exit after end", 500));
}

} // namespace fenmar
