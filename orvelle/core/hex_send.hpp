// The free hexadecimal send: typed hexadecimal digits become bytes on the line.
#pragma once

#include "asking.hpp"
#include "display.hpp"
#include "exit_status.hpp"
#include "line_session.hpp"
#include "op.hpp"
#include "report.hpp"

#include <string_view>

namespace orv {

// Blanks are dropped, then the digits are taken in pairs from the first (an
// odd last piece is one digit). A piece is read as hexadecimal up to its first
// other character; a piece that starts with no digit gives 0x00.
Bytes hexLineToBytes(std::string_view typedUtf8);

class HexSend {
public:
    HexSend(LineSession& session, Display& display, Asking& dialogs, Report& report)
        : session(session), display(display), dialogs(dialogs), report(report)
    {}

    // The click: portChoice is the chosen port (1 to 4), 0 when none is.
    // Complete, EndedByTheUser, or the failure, which is shown.
    Op<ExitStatus> run(int portChoice);

private:
    LineSession& session;
    Display& display;
    Asking& dialogs;
    Report& report;
};

} // namespace orv
