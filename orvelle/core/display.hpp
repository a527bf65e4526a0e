// What the operations show in the window: the status line, the received text
// and its last byte, the transmit field; and the two dialogs.
#pragma once

#include "bytes.hpp"

#include <string>
#include <string_view>

namespace orv {

class Display {
public:
    virtual ~Display() = default;

    // Texts are UTF-8; byte texts show one character per byte.
    virtual void showStatus(std::string_view text) = 0;          // Text5
    virtual void showReceived(const Bytes& bytes) = 0;           // CLaser
    virtual void showReceivedMessage(std::string_view text) = 0; // CLaser
    virtual void showLastByteHex(std::string_view text) = 0;     // DispHexa
    virtual void showTransmit(const Bytes& bytes) = 0;           // Text1
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message box with an OK button; returns once the user has closed it.
    virtual void messageBox(std::string_view text) = 0;
    // An input box with OK and Cancel; Cancel gives an empty text.
    virtual std::string askText(std::string_view prompt) = 0;
};

} // namespace orv
