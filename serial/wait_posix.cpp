/*
 * Deadlines are absolute milliseconds on the monotonic clock, so a wait retried after a signal
 * polls only for the time still left instead of starting over.
 */
#include "wait_posix.hpp"

#include <cerrno>
#include <ctime>

#include <poll.h>

namespace serial {

std::int64_t monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

short pollUntil(int fd, short events, std::int64_t deadlineMs)
{
    for (;;) {
        const std::int64_t left = deadlineMs - monotonicMs();
        pollfd p{fd, events, 0};
        // Once the deadline has passed, the poll uses a zero timeout, which is one last check that
        // does not block.
        const int n = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (n > 0)
            return p.revents;
        if (n == 0)
            return 0;
        if (errno != EINTR)
            return POLLERR;
    }
}

} // namespace serial
