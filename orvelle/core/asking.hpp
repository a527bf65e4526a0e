// The window's dialogs as steps of an operation: the dialog is shown and the
// operation waits, as for anything else, until the person has answered it
// or the program is ending.
#pragma once

#include "display.hpp"
#include "op.hpp"
#include "waits.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace orv {

class Asking {
public:
    // resume: the program goes on once an answer has come.
    Asking(Dialogs& dialogs, Waits& waits, const bool& ending, std::function<void()> resume)
        : dialogs(dialogs), waits(waits), ending(ending), resume(std::move(resume))
    {}

    // Ends once the box has been closed, or the program is ending.
    Op<void> messageBox(std::string text);
    // The typed line, empty after Cancel; none when the program is ending.
    Op<std::optional<std::string>> askText(std::string prompt);

private:
    Dialogs& dialogs;
    Waits& waits;
    const bool& ending;
    std::function<void()> resume;
};

} // namespace orv
