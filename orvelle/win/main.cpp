// orvelle on Windows: the race reader's one window in plain Win32, put
// together here: the serial line (traced when ORVELLE_TRACE names a file),
// the race folder's files, and the window over the program, whose loop
// sleeps on the window's messages and the line's events.
#include "form1.hpp"
#include "tr.hpp"
#include "win_files.hpp"
#include "win_line.hpp"
#include "win_text.hpp"

#include "core/traced_line.hpp"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    // Laid out in twips: the system's real DPI, not a scaled bitmap.
    SetProcessDPIAware();
    i18n::followUserLanguage();

    WinLine line;
    WinFiles files;

    orv::TracedLine traced(line);
    const std::string startArgument = startArgumentFromCommandLine();
    if (const std::optional<std::string> path = serial::environmentText("ORVELLE_TRACE");
        path && !path->empty()) {
        errno = 0;
        std::vector<std::string> command{"orvelle"};
        if (!startArgument.empty())
            command.push_back(startArgument);
        if (!traced.trace(*path, wire::RunHeader::ofThisRun("orvelle " CLOCKS_VERSION, command)))
            tellStandardError(i18n::tr("cannot write the trace %s: %s", *path,
                                       errno != 0 ? std::strerror(errno) : i18n::tr("cannot open")));
    }

    Form1 window(startArgument, traced, line, files);
    if (!window.create(showCommand))
        return 1;
    const int status = window.run();
    traced.finish(status);
    return status;
}
