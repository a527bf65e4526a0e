// What the operations show in the window: the status line, the received text
// and its last byte, the transmit field; and the two dialogs.
#pragma once

#include "bytes.hpp"

#include <functional>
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

// Each dialog is shown and its call returns; the window runs the answer's
// function once the person has answered, from its own loop (or at once).
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message box with an OK button; closed runs once the user has closed it.
    virtual void messageBox(std::string_view text, std::function<void()> closed) = 0;
    // An input box with OK and Cancel; answered runs with the typed line,
    // empty after Cancel.
    virtual void askText(std::string_view prompt, std::function<void(std::string)> answered) = 0;
};

} // namespace orv
