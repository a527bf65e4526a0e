/*
 * Serves a fenmar Engine through the shared runner on the caller's thread and publishes its
 * progress as it goes. After every host byte the engine's command and ACK counts are copied into
 * atomics. Each read and write is stored with its wall-clock time in a list guarded by
 * eventsMutex, so other threads can read both while run serves.
 */
#include "fenmar_clock.hpp"

namespace fenmar {

namespace {

// The engine, its counts published for other threads after every byte.
class CountingEngine : public sim::ClockEngine {
public:
    CountingEngine(Engine& engine, std::atomic<int>& commands, std::atomic<int>& acks)
        : engine_(engine), commands_(commands), acks_(acks)
    {}
    void feed(std::uint8_t byte, std::vector<sim::Action>& out) override
    {
        engine_.feed(byte, out);
        commands_ = engine_.commands();
        acks_ = engine_.acks();
    }

private:
    Engine& engine_;
    std::atomic<int>& commands_;
    std::atomic<int>& acks_;
};

} // namespace

void Clock::run(int fd, const std::atomic<bool>& stop, std::ostream* log, bool exitAfterEnd)
{
    Engine engine(scenario, exitAfterEnd);
    CountingEngine counting(engine, commands, acks);
    wire::Writer writer;
    writer.attach(log);
    sim::Limits limits;
    limits.stop = &stop;
    // The slave is -1, so unread host bytes are never flushed, and Limits sets no wake pipe or
    // deadline.
    const auto ending = sim::serve({fd, -1}, counting, writer, limits, "fenmar-clock",
                                   [this](bool fromHost, const wire::Bytes& bytes) {
                                       std::lock_guard lock(eventsMutex);
                                       log_.push_back({std::chrono::system_clock::now(), fromHost,
                                                       std::string(bytes.begin(), bytes.end())});
                                   });
    // An exitAfterEnd hang-up also ends with Hangup; only the scenario's own hangup sets hungUp_.
    if (ending == sim::Ending::Hangup && scenario.hangUp)
        hungUp_ = true;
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

} // namespace fenmar
