#include "command_line.hpp"
#include "platform_system.hpp"
#include "session.hpp"

#include <memory>

int main(int argc, char** argv)
{
    auto platform = kord::makeSystemPlatform();
    // The tables are large; keep them off the stack.
    auto session = std::make_unique<kord::Session>(*platform);
    const int code = kord::RunKordlink(*session, argc, argv);
    platform->endProcess(code);
}
