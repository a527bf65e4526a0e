/*
 * Plays the clock's side of the link as a byte-driven state machine. In Prefix it matches "ADG"
 * and then a letter: 'S' opens a frame and sends its status byte, and any other letter, if a frame
 * is open, starts a command. 'L' and 'R' then take host data in HostData, and every command ends
 * with one checksum byte in Checksum. finishCommand checks that byte, records the command and
 * calls reply, which sends the answer letter, the data bytes and the clock's checksum as separate
 * Send actions. Frames come from the scenario in order, then from builtinFrame, and quiet drops a
 * half-received command after the frame time-out.
 */
#include "engine.hpp"

#include <algorithm>
#include <numeric>

namespace talvix {
namespace {

// These three bytes, the command code and any host data are summed modulo 256 to give the checksum
// the host must send.
constexpr std::uint8_t kPrefix[3] = {'A', 'D', 'G'};
constexpr std::uint8_t kStatus = 'S';
constexpr std::uint8_t kUploadFancier = 'L';
constexpr std::uint8_t kUploadRings = 'R';
// The 'R' data begins with these two count bytes, high byte first, and they decide how much data
// follows.
constexpr std::size_t kRingCountBytes = 2;
constexpr std::size_t kRingTrailerBytes = 3; // two random bytes and 0x00

Action event(std::string text) { return Action::note(std::move(text)); }

} // namespace

// Other action kinds are skipped, so the result is exactly what would go out on the line.
std::vector<std::uint8_t> sentBytes(const std::vector<Action>& actions)
{
    std::vector<std::uint8_t> out;
    for (const auto& a : actions)
        if (a.kind == Action::Kind::Send)
            out.insert(out.end(), a.bytes.begin(), a.bytes.end());
    return out;
}

Engine::Engine(Scenario scenario, unsigned frameTimeoutMs)
    : scenario_(std::move(scenario)), frameTimeoutMs_(frameTimeoutMs)
{}

// A status query alone leaves state_ at Prefix, so the wait between 'S' and the command letter has
// no time-out; only host data and the checksum are timed.
unsigned Engine::quietLimitMs() const { return state_ == State::Prefix ? 0 : frameTimeoutMs_; }

void Engine::quiet(std::vector<Action>& out)
{
    if (state_ == State::Prefix)
        return;
    // For example, an 'R' upload with count 00 02 that has received 10 ring bytes reports "33
    // bytes", from 2*20+3-10.
    const std::string left = state_ == State::Checksum ? "the checksum"
                             : hostDataLeft_ == 1      ? "1 byte"
                                                       : std::to_string(hostDataLeft_) + " bytes";
    out.push_back(event("frame " + std::to_string(frameNumber_) + " given up: the host was silent for " +
                        std::to_string(frameTimeoutMs_) + " ms with " + left +
                        " to come; waiting for a status query"));
    // The unfinished command is dropped without being added to commands_, and frameOpen_ was
    // already cleared by startCommand, so only a new 'S' starts over.
    state_ = State::Prefix;
    matched_ = 0;
    command_ = HostCommand{};
    hostDataLeft_ = 0;
}

std::vector<Action> Engine::feed(std::uint8_t byte)
{
    std::vector<Action> out;
    feed(byte, out);
    return out;
}

void Engine::feed(std::uint8_t byte, std::vector<Action>& out)
{
    switch (state_) {
    case State::Prefix:
        if (matched_ < 3) {
            if (byte == kPrefix[matched_]) {
                // Outside a frame a prefix means a freshly opened port.
                if (matched_ == 0 && !frameOpen_)
                    out.push_back(Action::of(Action::Kind::DiscardInput));
                ++matched_;
                return;
            }
            // On a mismatch the partial prefix is reported as ignored. "AD" then 'X' logs "ignored
            // 41 44 58", while "AD" then 'A' logs only 41 44 and counts the new 'A' as the first
            // prefix byte.
            std::vector<std::uint8_t> dropped(kPrefix, kPrefix + matched_);
            // A fresh 'A' may begin the prefix again.
            if (byte == kPrefix[0]) {
                matched_ = 1;
            } else {
                dropped.push_back(byte);
                matched_ = 0;
            }
            ignore(std::move(dropped), "", out);
            return;
        }
        matched_ = 0;
        // 'S' always starts a new frame, even when one is already open, so a repeated status query
        // moves on to the next frame number.
        if (byte == kStatus) {
            startFrame(out);
        } else if (!frameOpen_) {
            // All four bytes are reported, because without an open frame the command letter has no
            // status query to belong to.
            ignore({'A', 'D', 'G', byte}, " (command without status query)", out);
        } else {
            startCommand(byte, out);
        }
        return;
    case State::HostData:
        command_.data.push_back(byte);
        // The second count byte replaces the countdown instead of decrementing it. Count 00 02
        // gives 2*20+3 = 43 bytes still to come, and count 00 00 leaves only the 3 trailer bytes.
        if (command_.code == kUploadRings && command_.data.size() == kRingCountBytes) {
            command_.ringCount = command_.data[0] * 256u + command_.data[1];
            hostDataLeft_ = command_.ringCount * kRingSize + kRingTrailerBytes;
        } else {
            --hostDataLeft_;
        }
        // Once all host data has arrived, the next byte is taken as the checksum.
        if (hostDataLeft_ == 0)
            state_ = State::Checksum;
        return;
    case State::Checksum: finishCommand(byte, out); return;
    }
}

// An empty list logs nothing.
void Engine::ignore(std::vector<std::uint8_t> bytes, std::string_view why, std::vector<Action>& out)
{
    if (bytes.empty())
        return;
    // Appended piece by piece: "x" + string makes GCC warn of an overlap
    // that cannot happen (-Wrestrict).
    std::string text = "ignored";
    for (auto b : bytes) {
        text += ' ';
        text += wire::hex(b);
    }
    text += why;
    out.push_back(event(std::move(text)));
}

void Engine::startFrame(std::vector<Action>& out)
{
    ++frameNumber_;
    // Frame numbers start at 1, so frame n uses scenario entry n-1 until the scenario runs out.
    const bool fromScenario = frameNumber_ <= scenario_.frames.size();
    frame_ = fromScenario ? scenario_.frames[frameNumber_ - 1] : builtinFrame();
    frameOpen_ = true;
    out.push_back(Action::of(Action::Kind::DropPending));
    std::string text = "frame " + std::to_string(frameNumber_) + " status query";
    text += fromScenario ? " (scenario line " + std::to_string(frame_.line) + ")" : " (built-in)";
    out.push_back(event(text));
    // A silent status still leaves the frame open, so the host may send its command anyway.
    if (frame_.status)
        out.push_back(Action::send({*frame_.status}, 0));
    else
        out.push_back(event("status silent"));
}

void Engine::startCommand(std::uint8_t code, std::vector<Action>& out)
{
    // Each status query allows one command; the next command needs another 'S'.
    frameOpen_ = false;
    command_ = HostCommand{};
    command_.frame = frameNumber_;
    command_.code = code;
    out.push_back(event("frame " + std::to_string(frameNumber_) + " code " + wire::hex(code)));
    // 'L' expects a fixed 102-byte record and 'R' starts with its two count bytes. Every other
    // code has no host data, so its next byte is the checksum.
    if (code == kUploadFancier) {
        hostDataLeft_ = kFancierSize;
        state_ = State::HostData;
    } else if (code == kUploadRings) {
        hostDataLeft_ = kRingCountBytes;
        state_ = State::HostData;
    } else {
        state_ = State::Checksum;
    }
}

void Engine::finishCommand(std::uint8_t checksum, std::vector<Action>& out)
{
    // The state returns to Prefix before the reply, so bytes the host sends while the reply is
    // built belong to the next prefix.
    state_ = State::Prefix;
    // Only the low 8 bits are compared. "ADGl" sums to 0x41+0x44+0x47+0x6C = 312, which gives
    // 0x38.
    unsigned sum = kPrefix[0] + kPrefix[1] + kPrefix[2] + command_.code;
    sum = std::accumulate(command_.data.begin(), command_.data.end(), sum);
    command_.checksum = checksum;
    command_.expectedChecksum = static_cast<std::uint8_t>(sum);
    // A bad checksum is only logged: the command is still recorded and answered.
    if (checksum == command_.expectedChecksum)
        out.push_back(event("host checksum ok"));
    else
        out.push_back(event("host checksum bad expected " + wire::hex(command_.expectedChecksum) + " got " +
                            wire::hex(checksum)));
    if (command_.code == kUploadFancier)
        out.push_back(event("upload SF " + std::to_string(command_.data.size()) + " bytes"));
    if (command_.code == kUploadRings)
        out.push_back(event("upload SR " + std::to_string(command_.ringCount) + " rings"));
    commands_.push_back(command_);
    reply(out);
}

void Engine::reply(std::vector<Action>& out)
{
    const Frame& f = frame_;
    // A silent answer sends nothing at all, not even data, but a hangup-after setting still drops
    // the line.
    if (!f.answer) {
        out.push_back(event("answer silent"));
        if (f.hangupAfter)
            out.push_back(Action::hangup("hangup"));
        return;
    }
    // The answer letter waits answerDelayMs, while each later byte uses byteDelayMs.
    out.push_back(Action::send({*f.answer}, f.answerDelayMs));

    // A refusing clock sends its answer alone unless the frame says otherwise.
    const bool accepted = *f.answer == 'O';
    DataBytes data;
    // Pieces go out in scenario order, and each default piece expands to the built-in data for the
    // code that actually arrived.
    if (f.hasData) {
        for (const auto& piece : f.data) {
            const DataBytes& bytes = piece.builtin ? builtinData(command_.code, frameNumber_) : piece.bytes;
            data.insert(data.end(), bytes.begin(), bytes.end());
        }
    } else if (accepted) {
        data = builtinData(command_.code, frameNumber_);
    }

    std::vector<std::uint8_t> tail;
    // The clock's sum starts from 'O' whatever answer byte went out, and uncounted bytes are sent
    // but not added. With no data the checksum is 0x4F.
    unsigned sum = 'O';
    for (const auto& b : data) {
        tail.push_back(b.value);
        if (b.counted)
            sum += b.value;
    }
    ChecksumMode mode = f.checksum;
    // Without data and without a checksum directive, a refusal sends its letter alone. A checksum
    // directive or any data keeps the checksum byte.
    if (!f.hasChecksum && !accepted && !f.hasData)
        mode = ChecksumMode::None;
    switch (mode) {
    case ChecksumMode::Auto: tail.push_back(static_cast<std::uint8_t>(sum)); break;
    case ChecksumMode::Wrong: tail.push_back(static_cast<std::uint8_t>(sum + 1)); break;
    case ChecksumMode::Fixed: tail.push_back(f.fixedChecksum); break;
    case ChecksumMode::None: break;
    }

    // silentAfter and hangupAfter limit only the data and checksum bytes, not the answer letter,
    // and the smaller limit wins. With data 01..05 and hangup-after 3, the clock sends 01 02 03
    // and then hangs up.
    std::size_t count = tail.size();
    if (f.silentAfter)
        count = std::min(count, *f.silentAfter);
    if (f.hangupAfter)
        count = std::min(count, *f.hangupAfter);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(Action::send({tail[i]}, f.byteDelayMs));
    // The note is logged only for a silent cut-off; a hangup logs its own entry instead.
    if (count < tail.size() && !f.hangupAfter)
        out.push_back(
            event("silent after " + std::to_string(count) + " of " + std::to_string(tail.size()) + " bytes"));
    if (f.hangupAfter)
        out.push_back(Action::hangup("hangup"));
}

} // namespace talvix
