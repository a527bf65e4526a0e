// Text between the programs (UTF-8 throughout) and the system's wide
// characters on Windows: names of files, the command line, the environment
// and what goes to a console.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace serial {

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

// The command line's words as the system split them, in UTF-8, whatever the
// ANSI code page: a file name in any script reaches the program whole.
std::vector<std::string> commandLineWords();

// An environment variable's value in UTF-8; nothing when it is not set.
std::optional<std::string> environmentText(const char* name);

// Opens a file by its UTF-8 name, as std::fopen does with a mode.
std::FILE* openFile(const std::string& path, const char* mode);

// Writes UTF-8 text to a standard stream at once: through the console's wide
// characters when the stream is a console (whatever its code page), else as
// bytes, flushed, so that a caller reading a pipe gets each line as it is
// written.
void writeStandard(std::FILE* stream, std::string_view text);

} // namespace serial
