// What an open and a read of a port give, apart from the port itself: code
// that sees the line only through an interface of its own (kordlink's core)
// takes these without the system's port.
#pragma once

namespace serial {

// How an open ended.
enum class Opened {
    Configured, // open, with the settings applied
    Unsettled,  // a device that refused the settings: open, kept as it was
    Failed,     // not open; trouble() says why
};

// What one read gave.
enum class Read {
    Byte,
    TimedOut,
    Failed, // no line, or the device went away: nothing more will come
};

} // namespace serial
