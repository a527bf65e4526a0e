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

// A one-byte read gives up after this long with nothing, and a one-byte
// write after this long not taken, unless the open asks otherwise.
inline constexpr unsigned kByteTimeoutMs = 200;

// What one read gave.
enum class Read {
    Byte,
    TimedOut,
    Failed, // no line, or the device went away: nothing more will come
};

} // namespace serial
