// Waiting on a descriptor on POSIX until a deadline on the monotonic clock,
// signals retried: the line's reads and writes, and a console's keys.
#pragma once

#include <cstdint>

namespace serial {

// Milliseconds on the monotonic clock.
std::int64_t monotonicMs();

// Waits for `events` on fd until deadlineMs; returns the revents, 0 when the
// deadline passed, POLLERR when poll itself failed.
short pollUntil(int fd, short events, std::int64_t deadlineMs);

} // namespace serial
