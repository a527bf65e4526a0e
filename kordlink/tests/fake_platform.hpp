// An in-memory line with a virtual clock: the clock's bytes are queued ahead,
// every pause and read time-out advances virtual time, and keys arrive at
// virtual times or when the console shows a text. Nothing here sleeps.
#pragma once

#include "platform.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kord::test {

// Thrown where the real program would end the process.
struct ProcessEnded {
    int code;
};

struct Event {
    enum Kind { Open, Close, Write, Pause, Read, TimeOut, Fail, Print, End };
    Kind kind;
    std::uint64_t at; // virtual milliseconds
    int value;        // byte, pause length, exit code or port digit
};

class FakePlatform final : public Platform {
public:
    // --- the clock's side -------------------------------------------------
    void clockSends(std::initializer_list<std::uint8_t> bytes)
    {
        clockSends(std::vector<std::uint8_t>(bytes));
    }
    void clockSends(const std::vector<std::uint8_t>& bytes)
    {
        for (auto b : bytes)
            incoming_.push_back({false, b, 0});
    }
    void clockSendsText(std::string_view text)
    {
        for (unsigned char c : text)
            incoming_.push_back({false, c, 0});
    }
    // The line stays silent this long before the next queued byte.
    void clockSilentFor(std::uint64_t ms) { incoming_.push_back({true, 0, ms}); }
    // From here on every read fails at once, as a vanished device does.
    void lineVanishesAfterQueue() { vanishes_ = true; }

    bool portExists = true;
    bool settingsRefused = false;

    // --- the keyboard -----------------------------------------------------
    void typeKeyAt(std::uint64_t at, int key) { timedKeys_.push_back({at, key}); }
    void pressEscapeAt(std::uint64_t at) { typeKeyAt(at, 27); }
    // The key arrives right after the console has shown `text` for the nth time.
    void typeKeyAfterPrint(std::string text, int key, int nth = 1)
    {
        printKeys_.push_back({std::move(text), key, nth});
    }
    void keysWaitingAtStart(std::string_view keys)
    {
        for (unsigned char c : keys)
            arrive(c);
    }

    // --- what happened ----------------------------------------------------
    std::vector<std::uint8_t> written;
    std::vector<Event> events;
    std::string console;
    std::uint64_t now = 0;
    int readAttempts = 0;
    std::size_t pendingClockBytes() const { return incoming_.size(); }

    // --- Platform ---------------------------------------------------------
    LineOpen openLine(char portDigit) override
    {
        log(Event::Open, portDigit);
        openedDigits.push_back(portDigit);
        if (!portExists)
            return LineOpen::Failed;
        held_ = true;
        return settingsRefused ? LineOpen::Unsettled : LineOpen::Configured;
    }
    std::vector<char> openedDigits;

    void closeLine() override
    {
        if (held_)
            log(Event::Close, 0);
        held_ = false;
    }
    bool lineHeld() const override { return held_; }

    LineRead readByte(std::uint8_t& byte) override
    {
        ++readAttempts;
        guardAgainstForever();
        if (!held_) {
            log(Event::Fail, 0);
            return LineRead::Failed;
        }
        std::uint64_t waited = 0;
        while (!incoming_.empty() && incoming_.front().silence) {
            auto& gap = incoming_.front();
            const std::uint64_t step = std::min<std::uint64_t>(gap.ms, 200 - waited);
            gap.ms -= step;
            waited += step;
            if (gap.ms == 0)
                incoming_.pop_front();
            if (waited == 200)
                break;
        }
        if (waited < 200 && !incoming_.empty()) {
            advance(waited);
            byte = incoming_.front().byte;
            incoming_.pop_front();
            log(Event::Read, byte);
            return LineRead::Byte;
        }
        if (incoming_.empty() && vanishes_) {
            advance(waited);
            log(Event::Fail, 0);
            return LineRead::Failed;
        }
        advance(200);
        log(Event::TimeOut, 0);
        return LineRead::TimedOut;
    }

    bool writeByte(std::uint8_t byte) override
    {
        if (!held_)
            return false;
        written.push_back(byte);
        log(Event::Write, byte);
        return true;
    }

    void pause(unsigned ms) override
    {
        log(Event::Pause, static_cast<int>(ms));
        advance(ms);
    }

    bool escapePressed() override
    {
        if (escapesPending_ == 0)
            return false;
        --escapesPending_;
        return true;
    }
    void forgetEscapePresses() override { escapesPending_ = 0; }
    bool keyWaiting() override { return !keys_.empty(); }
    int takeKey() override
    {
        if (keys_.empty())
            throw std::logic_error("takeKey with no key waiting");
        const int key = keys_.front();
        keys_.pop_front();
        return key;
    }

    void print(std::string_view text) override
    {
        console.append(text);
        log(Event::Print, 0);
        for (auto& trigger : printKeys_) {
            if (trigger.nth > 0 && text.find(trigger.text) != std::string_view::npos && --trigger.nth == 0)
                arrive(trigger.key);
        }
    }

    [[noreturn]] void endProcess(int code) override
    {
        log(Event::End, code);
        closeLine();
        throw ProcessEnded{code};
    }

    // Bytes written between two events, for checks of order.
    std::vector<Event> eventsOf(Event::Kind kind) const
    {
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }

private:
    struct Incoming {
        bool silence;
        std::uint8_t byte;
        std::uint64_t ms;
    };
    struct TimedKey {
        std::uint64_t at;
        int key;
    };
    struct PrintKey {
        std::string text;
        int key;
        int nth;
    };

    void log(Event::Kind kind, int value) { events.push_back({kind, now, value}); }

    void arrive(int key)
    {
        keys_.push_back(key);
        if (key == 27)
            ++escapesPending_;
    }

    void advance(std::uint64_t ms)
    {
        now += ms;
        for (auto it = timedKeys_.begin(); it != timedKeys_.end();) {
            if (it->at <= now) {
                arrive(it->key);
                it = timedKeys_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A test whose clock never answers and whose user never presses Escape
    // would wait for ever; stop it instead.
    void guardAgainstForever()
    {
        if (now > 10ull * 60 * 60 * 1000)
            throw std::runtime_error("waited ten virtual hours: nothing ends this wait");
    }

    bool held_ = false;
    bool vanishes_ = false;
    unsigned escapesPending_ = 0;
    std::deque<Incoming> incoming_;
    std::deque<int> keys_;
    std::vector<TimedKey> timedKeys_;
    std::vector<PrintKey> printKeys_;
};

} // namespace kord::test
