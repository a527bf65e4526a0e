/*
 * Each byte moves a state machine: outside a terminal every byte is a key; on a terminal 0x1B
 * leaves Ground for Escape, and the next byte picks a second Escape, a control sequence, a
 * single-shift key or Alt+key, every sequence giving one kSequenceKey.
 */
#include "key_decoder.hpp"

namespace kord {

void KeyDecoder::feed(const unsigned char* bytes, std::size_t count, std::deque<int>& keys)
{
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char b = bytes[i];
        if (!terminal_) {
            keys.push_back(b);
            continue;
        }
        switch (state_) {
        case State::Ground:
            if (b == kEscapeKey)
                state_ = State::Escape;
            else
                keys.push_back(b);
            break;
        case State::Escape:
            if (b == '[') {
                state_ = State::ControlSequence;
            } else if (b == 'O') {
                state_ = State::SingleShift;
            } else if (b == kEscapeKey) {
                // The state stays Escape: with 1B 1B 1B and nothing after, feed gives two Escapes
                // and nothingFollows the third.
                keys.push_back(kEscapeKey); // Escape pressed twice
            } else {
                keys.push_back(kSequenceKey); // Alt and a key
                state_ = State::Ground;
            }
            break;
        case State::ControlSequence:
            // Parameter and intermediate bytes, then one final byte.
            if (b >= 0x20 && b <= 0x3F)
                break;
            keys.push_back(kSequenceKey);
            state_ = State::Ground;
            // With 1B '[' 0D, the cut sequence gives kSequenceKey, then 0D is fed again from
            // Ground as its own key.
            if (b < 0x20 || b > 0x7E) // not a final byte: the sequence was cut, this is a key
                feed(&b, 1, keys);
            break;
        case State::SingleShift:
            keys.push_back(kSequenceKey);
            // Whatever byte follows 'O' ends the sequence.
            state_ = State::Ground;
            break;
        }
    }
}

void KeyDecoder::nothingFollows(std::deque<int>& keys)
{
    // Only a lone pending 0x1B is resolved here; an unfinished control sequence stays pending for
    // the next bytes.
    if (state_ == State::Escape) {
        keys.push_back(kEscapeKey);
        state_ = State::Ground;
    }
}

} // namespace kord
