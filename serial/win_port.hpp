// What a Windows face needs beyond the Port: the settings applied to a handle
// it runs itself, and the system's words for an error.
#pragma once

#include "serial_port.hpp"

#include <windows.h>

#include <functional>
#include <string>

namespace serial {

// Sets the frame, handshaking and modem lines on the port's current
// settings, in binary mode, with parity checked only when there is parity;
// adjust changes further fields before they are set. False when the port
// refuses, its settings then unchanged.
bool applySettings(HANDLE port, const OpenRequest& request, const std::function<void(DCB&)>& adjust);

// The system's message for an error code in UTF-8, without its final full stop.
std::string systemText(unsigned long error);

// Why a held line was lost: the system's message, said as a device that went
// away for the errors an unplugged adapter gives.
std::string lostLineText(unsigned long error);

} // namespace serial
