// Turns the bytes that standard input delivers into key presses.
//
// On a terminal, keys that send an escape sequence (arrows, function keys,
// Alt+key) start with 0x1B as Escape does: a 0x1B followed at once by the rest
// of a sequence ('[' or 'O' and its bytes, or a key for Alt) is that key, and
// a lone 0x1B is Escape. Bytes from a pipe are not typed by a person: every
// 0x1B from a pipe is one Escape, so a calling program can send two at once.
#pragma once

#include "platform.hpp"

#include <cstddef>
#include <deque>

namespace kord {

// What an escape sequence or an Alt+key gives: one key that is not Escape.
inline constexpr int kSequenceKey = 0x100;

class KeyDecoder {
public:
    explicit KeyDecoder(bool terminal) : terminal_(terminal) {}

    // The bytes of one read; the keys they complete are appended.
    void feed(const unsigned char* bytes, std::size_t count, std::deque<int>& keys);
    // True when the bytes so far end in a 0x1B that the next bytes may continue.
    bool escapePending() const { return state_ == State::Escape; }
    // Nothing followed at once: a pending 0x1B is Escape.
    void nothingFollows(std::deque<int>& keys);

private:
    enum class State { Ground, Escape, ControlSequence, SingleShift };

    bool terminal_;
    State state_ = State::Ground;
};

} // namespace kord
