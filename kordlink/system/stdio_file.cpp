/*
 * Wraps a C stream as an unbuffered output file, and reads a whole input stream up to a limit.
 */
#include "stdio_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kord {

StdioFile::StdioFile(std::FILE* file, CutBack cutBack) : file_(file), cutBack_(cutBack)
{
    // Unbuffered, so each write reaches the file at once.
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

bool StdioFile::write(std::string_view bytes)
{
    // Empty text counts as written without calling fwrite.
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool StdioFile::close()
{
    std::FILE* file = file_;
    // Cleared first, so a second close, as from the destructor, does nothing and returns true.
    file_ = nullptr;
    return file == nullptr || std::fclose(file) == 0;
}

std::optional<std::string> readAndClose(std::FILE* file, std::size_t limit, std::string& why)
{
    if (file == nullptr) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    char chunk[4096];
    // Stops at end of file, on an error, or at the limit; the last chunk is trimmed to the limit.
    for (std::size_t n; bytes.size() < limit && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.append(chunk, std::min(n, limit - bytes.size()));
    const bool read = std::ferror(file) == 0;
    // Taken before fclose can change errno.
    const int readError = errno;
    std::fclose(file);
    if (!read) {
        why = std::strerror(readError);
        return std::nullopt;
    }
    return bytes;
}

} // namespace kord
