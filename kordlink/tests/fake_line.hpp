// An in-memory line with a virtual clock, for the unit tests and the fuzzers:
// the clock's side is a script queued ahead (bytes, silences, a checksum over
// what the host has read, bytes lost to Escape), every pause and read time-out
// advances virtual time, and keys arrive at virtual times, when the console
// shows a text, or when the host reaches a point of the script. Nothing here
// sleeps. The files are the system's, unless a test gives its own.
#pragma once

#include "platform.hpp"
#include "system_files.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kord::test {

struct Event {
    enum Kind { Open, Close, Write, Pause, Read, TimeOut, Fail, Print };
    Kind kind;
    std::uint64_t at; // virtual milliseconds
    int value;        // byte, pause length or port digit
};

class FakeLine final : public Platform {
public:
    static constexpr int kEscape = 27;
    static constexpr std::uint64_t kReadTimeout = 200;

    // --- the clock's side -------------------------------------------------
    void clockSends(std::initializer_list<std::uint8_t> bytes)
    {
        clockSends(std::vector<std::uint8_t>(bytes));
    }
    void clockSends(const std::vector<std::uint8_t>& bytes)
    {
        for (auto b : bytes)
            script_.push_back({Item::Byte, b, 0});
    }
    void clockSendsText(std::string_view text)
    {
        for (unsigned char c : text)
            script_.push_back({Item::Byte, c, 0});
    }
    // The line stays silent this long before the next item.
    void clockSilentFor(std::uint64_t ms) { script_.push_back({Item::Silence, 0, ms}); }
    // The byte that makes the host's receive sum right: the sum of what it
    // read since it last wrote, plus `error`.
    void clockSendsChecksum(std::uint8_t error) { script_.push_back({Item::Checksum, error, 0}); }
    // A byte that never comes: the read times out and the user presses Escape.
    void clockLosesAByte() { script_.push_back({Item::Lost, 0, 0}); }
    // Escape pressed the moment the host reaches this point of the script.
    void escapeWhenReached() { script_.push_back({Item::Escape, 0, 0}); }
    // Once the script is spent every read fails at once, as a vanished device does.
    void lineVanishesAfterScript() { vanishes_ = true; }

    bool portExists = true;
    // The opens that succeed before the port goes away (the adapter pulled
    // between two frames); -1: it stays.
    int opensBeforePortGoes = -1;
    bool settingsRefused = false;
    // Why the port does not open (portExists false) or its settings were refused.
    LineTrouble openTrouble{LineFault::Missing, "No such file or directory", {}};

    // --- the keyboard -----------------------------------------------------
    void typeKeyAt(std::uint64_t at, int key) { timedKeys_.push_back({at, key}); }
    void pressEscapeAt(std::uint64_t at) { typeKeyAt(at, kEscape); }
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
    // Once the script is spent, or no line is there to play it, the user
    // holds Escape down (the key repeats), so every wait ends.
    bool userHoldsEscapeWhenSpent = false;
    // The time limit the host was given (KORDLINK_TIMEOUT): a wait that passes
    // it with no byte is recorded as a byte the host gave up, as with Escape.
    std::uint64_t waitLimitMs = 0;

    // --- what happened ----------------------------------------------------
    // One byte the host took from the line, or one it gave up on with Escape.
    struct Received {
        bool lost;
        std::uint8_t byte;
    };
    // What the host took between two of its writes, keyed by how many bytes
    // it had written before.
    struct Taken {
        std::size_t afterWritten;
        std::vector<Received> bytes;
    };
    std::vector<std::uint8_t> written;
    std::vector<Taken> taken;
    bool recordEvents = true;
    std::vector<Event> events;
    std::vector<char> openedDigits;
    std::string console; // the last few kB
    std::string errors;  // standard error
    std::uint64_t now = 0;
    int readAttempts = 0;

    std::size_t pendingClockBytes() const
    {
        return static_cast<std::size_t>(std::count_if(script_.begin(), script_.end(),
                                                      [](const Item& i) { return i.kind == Item::Byte; }));
    }
    std::vector<Event> eventsOf(Event::Kind kind) const
    {
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }

    // Files in memory, say, for a test that needs no real file.
    void useFiles(Files& files) { files_ = &files; }

    // --- Platform ---------------------------------------------------------
    Files& files() override { return files_ != nullptr ? *files_ : systemFiles(); }
    LineOpen openLine(char portDigit) override
    {
        log(Event::Open, portDigit);
        openedDigits.push_back(portDigit);
        if (opensBeforePortGoes == 0)
            portExists = false;
        else if (opensBeforePortGoes > 0)
            --opensBeforePortGoes;
        trouble_ = portExists && !settingsRefused ? LineTrouble{} : openTrouble;
        if (!portExists)
            return LineOpen::Failed;
        held_ = true;
        return settingsRefused ? LineOpen::Unsettled : LineOpen::Configured;
    }
    std::string linePath(char portDigit) const override { return std::string("/dev/fake") + portDigit; }
    LineTrouble lineTrouble() const override { return trouble_; }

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
        if (!waiting_) {
            waiting_ = true;
            waitStart_ = now;
        }
        if (!held_) {
            log(Event::Fail, 0);
            lastReadEmpty_ = true;
            return LineRead::Failed;
        }
        std::uint64_t waited = 0;
        while (!script_.empty()) {
            Item& item = script_.front();
            if (item.kind == Item::Escape) {
                script_.pop_front();
                arrive(kEscape);
                continue;
            }
            if (item.kind == Item::Lost) {
                script_.pop_front();
                advance(kReadTimeout - waited);
                arrive(kEscape);
                log(Event::TimeOut, 0);
                lastReadEmpty_ = true;
                return LineRead::TimedOut;
            }
            if (item.kind != Item::Silence)
                break;
            const std::uint64_t step = std::min<std::uint64_t>(item.ms, kReadTimeout - waited);
            item.ms -= step;
            waited += step;
            if (item.ms == 0)
                script_.pop_front();
            if (waited == kReadTimeout)
                break;
        }
        if (waited < kReadTimeout && !script_.empty()) {
            advance(waited);
            const Item item = script_.front();
            script_.pop_front();
            byte = item.kind == Item::Checksum ? static_cast<std::uint8_t>(readSinceWrite_ + item.byte)
                                               : item.byte;
            readSinceWrite_ = static_cast<std::uint8_t>(readSinceWrite_ + byte);
            take({false, byte});
            log(Event::Read, byte);
            lastReadEmpty_ = false;
            waiting_ = false;
            return LineRead::Byte;
        }
        lastReadEmpty_ = true;
        if (script_.empty() && vanishes_) {
            advance(waited);
            trouble_ = {LineFault::Gone, "hung up", {}};
            log(Event::Fail, 0);
            return LineRead::Failed;
        }
        advance(kReadTimeout);
        log(Event::TimeOut, 0);
        return LineRead::TimedOut;
    }

    bool writeByte(std::uint8_t byte) override
    {
        if (!held_)
            return false;
        written.push_back(byte);
        readSinceWrite_ = 0;
        log(Event::Write, byte);
        return true;
    }

    void pause(unsigned ms) override
    {
        log(Event::Pause, static_cast<int>(ms));
        advance(ms);
    }

    std::uint64_t monotonicMs() override { return now; }

    bool escapePressed() override
    {
        if (escapesPending_ == 0) {
            if (lastReadEmpty_ && waitLimitMs != 0 && now - waitStart_ >= waitLimitMs) {
                take({true, 0xFF}); // the host gives up at its time limit
                lastReadEmpty_ = false;
                waiting_ = false;
            }
            return false;
        }
        --escapesPending_;
        // Asked right after a read that gave nothing: the host gives up that byte.
        if (lastReadEmpty_) {
            take({true, 0xFF});
            waiting_ = false;
        }
        lastReadEmpty_ = false;
        return true;
    }
    void forgetEscapePresses() override { escapesPending_ = 0; }
    bool keyWaiting() override { return !keys_.empty(); }
    int takeKey() override
    {
        if (keys_.empty())
            return -1;
        const int key = keys_.front();
        keys_.pop_front();
        return key;
    }

    void printError(std::string_view text) override { errors.append(text); }
    // As on POSIX, unless a test plays Windows.
    bool helpAndVersion = true;
    bool answersHelpAndVersion() const override { return helpAndVersion; }

    void print(std::string_view text) override
    {
        console.append(text);
        // The last lines are enough to check; a long RR run would fill memory.
        if (console.size() > 16384)
            console.erase(0, console.size() - 4096);
        log(Event::Print, 0);
        for (auto& trigger : printKeys_) {
            if (trigger.nth > 0 && text.find(trigger.text) != std::string_view::npos && --trigger.nth == 0)
                arrive(trigger.key);
        }
    }

private:
    // A held key repeats at about this rate.
    static constexpr std::uint64_t kRepeatMs = 50;
    // A console keeps this many keys; further presses are dropped.
    static constexpr std::size_t kKeyBuffer = 64;

    LineTrouble trouble_;
    Files* files_ = nullptr;

    struct Item {
        enum Kind { Byte, Silence, Checksum, Lost, Escape };
        Kind kind;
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

    void log(Event::Kind kind, int value)
    {
        if (recordEvents)
            events.push_back({kind, now, value});
    }

    void take(Received r)
    {
        if (taken.empty() || taken.back().afterWritten != written.size())
            taken.push_back({written.size(), {}});
        taken.back().bytes.push_back(r);
    }

    void arrive(int key)
    {
        if (keys_.size() < kKeyBuffer)
            keys_.push_back(key);
        if (key == kEscape)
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
        if (userHoldsEscapeWhenSpent && (script_.empty() || !held_)) {
            if (!holding_) {
                holding_ = true;
                lastRepeat_ = now;
                arrive(kEscape);
            }
            const std::uint64_t repeats = (now - lastRepeat_) / kRepeatMs;
            lastRepeat_ += repeats * kRepeatMs;
            for (std::uint64_t i = 0; i < repeats && keys_.size() < kKeyBuffer; ++i)
                keys_.push_back(kEscape);
            escapesPending_ += repeats;
        }
    }

    // A wait that nothing ends would hang the test or the fuzzer: stop there.
    void guardAgainstForever() const
    {
        if (now > 10ull * 60 * 60 * 1000) {
            std::fprintf(stderr, "\n*** FINDING: waited ten virtual hours: nothing ends this wait\n");
            std::abort();
        }
    }

    bool held_ = false;
    bool vanishes_ = false;
    bool holding_ = false;
    bool lastReadEmpty_ = false;
    bool waiting_ = false; // between the first read of a wait and its end
    std::uint64_t waitStart_ = 0;
    std::uint64_t lastRepeat_ = 0;
    std::uint64_t escapesPending_ = 0;
    std::uint8_t readSinceWrite_ = 0;
    std::deque<Item> script_;
    std::deque<int> keys_;
    std::vector<TimedKey> timedKeys_;
    std::vector<PrintKey> printKeys_;
};

} // namespace kord::test
