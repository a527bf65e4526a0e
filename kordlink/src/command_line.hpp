// The command line of kordlink: its tests, the usage text and the dispatch
// of one command.
#pragma once

#include <string>

namespace kord {

struct Session;
class Platform;

void PrintUsage(Platform& platform);

// Runs the command that argv names (argv[0] is the program) and returns the
// process exit code.
int RunKordlink(Session& session, int argc, const char* const* argv);

int RunDownload(Session& session, const std::string& outputPath, char letter);
int RunUpload(Session& session, const std::string& inputPath, char letter, const std::string& outputPath);

} // namespace kord
