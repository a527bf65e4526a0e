// A line whose clock plays a script built from fuzzer bytes, on a virtual
// clock like the unit tests' in-memory line. Two things are added for
// fuzzing: script items that resolve only when the host reaches them (a
// checksum over what the host has read, a byte lost to Escape), and a user
// who holds Escape down once the script is spent or cannot be played (no
// line), so every wait ends.
#pragma once

#include "fake_platform.hpp" // ProcessEnded
#include "platform.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kord::fuzz {

// Thrown when the host waits so long that no user would: a wait nothing ends.
struct NeverEnds : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ScriptedClock final : public Platform {
public:
    // --- the script -------------------------------------------------------
    void sends(std::uint8_t byte) { script_.push_back({Item::Byte, byte, 0}); }
    void silentFor(std::uint64_t ms) { script_.push_back({Item::Silence, 0, ms}); }
    // The byte that makes the host's receive sum right: the sum of what it
    // read since it last wrote, plus `error`.
    void sendsChecksum(std::uint8_t error) { script_.push_back({Item::Checksum, error, 0}); }
    // A byte that never arrives: the read times out and the user presses Escape.
    void loses() { script_.push_back({Item::Lost, 0, 0}); }
    // Escape pressed the moment the host reaches this point of the script.
    void escapeHere() { script_.push_back({Item::Escape, 0, 0}); }
    void keyAt(std::uint64_t at, int key) { timedKeys_.push_back({at, key}); }
    void vanishesAfterScript() { vanishes_ = true; }

    bool portExists = true;
    bool settingsRefused = false;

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
    std::string console;
    std::uint64_t now = 0;

    // --- Platform ---------------------------------------------------------
    LineOpen openLine(char) override
    {
        if (!portExists)
            return LineOpen::Failed;
        held_ = true;
        return settingsRefused ? LineOpen::Unsettled : LineOpen::Configured;
    }
    void closeLine() override { held_ = false; }
    bool lineHeld() const override { return held_; }

    LineRead readByte(std::uint8_t& byte) override
    {
        guardAgainstForever();
        if (!held_) {
            lastReadEmpty_ = true;
            return LineRead::Failed;
        }
        std::uint64_t waited = 0;
        for (;;) {
            if (script_.empty())
                break;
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
            lastReadEmpty_ = false;
            return LineRead::Byte;
        }
        lastReadEmpty_ = true;
        if (script_.empty() && vanishes_) {
            advance(waited);
            return LineRead::Failed;
        }
        advance(kReadTimeout);
        return LineRead::TimedOut;
    }

    bool writeByte(std::uint8_t byte) override
    {
        if (!held_)
            return false;
        written.push_back(byte);
        readSinceWrite_ = 0;
        return true;
    }

    void pause(unsigned ms) override { advance(ms); }

    bool escapePressed() override
    {
        if (escapesPending_ == 0)
            return false;
        --escapesPending_;
        // Asked right after a read that gave nothing: the host gives up that byte.
        if (lastReadEmpty_)
            take({true, 0xFF});
        lastReadEmpty_ = false;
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
        // The console's last lines are enough to check; a long RR run would fill memory.
        console.append(text);
        if (console.size() > 4096)
            console.erase(0, console.size() - 1024);
    }

    [[noreturn]] void endProcess(int code) override
    {
        closeLine();
        throw test::ProcessEnded{code};
    }

private:
    static constexpr int kEscape = 27;
    static constexpr std::uint64_t kReadTimeout = 200;
    // A held key repeats at about this rate.
    static constexpr std::uint64_t kRepeatMs = 50;
    // A console keeps this many keys; further presses are dropped.
    static constexpr std::size_t kKeyBuffer = 64;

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
        // The script is spent, or no line is there to play it: from now on
        // Escape is held down.
        if (script_.empty() || !held_) {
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

    void guardAgainstForever()
    {
        if (now > 10ull * 60 * 60 * 1000)
            throw NeverEnds("waited ten virtual hours with Escape held down");
    }

    bool held_ = false;
    bool vanishes_ = false;
    bool holding_ = false;
    bool lastReadEmpty_ = false;
    std::uint64_t lastRepeat_ = 0;
    std::uint64_t escapesPending_ = 0;
    std::uint8_t readSinceWrite_ = 0;
    std::deque<Item> script_;
    std::deque<int> keys_;
    std::vector<TimedKey> timedKeys_;
};

} // namespace kord::fuzz
