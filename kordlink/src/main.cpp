#include "command_line.hpp"
#include "platform_system.hpp"

#include <cstdlib>

int main(int argc, char** argv)
{
    int code;
    {
        // The platform's end closes the line and gives the console back.
        const auto platform = kord::makeSystemPlatform();
        code = kord::RunKordlink(*platform, argc, argv, std::getenv("KORDLINK_TIMEOUT"));
    }
    return code;
}
