// The files of a command on every system; how a file is created and how two
// paths are found to be one file are in files_posix.cpp and files_win.cpp.
#include "files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace kord {

OutputFile::~OutputFile() { close(); }

bool OutputFile::create(const std::string& path)
{
    close();
    failed_ = false;
    size_ = 0;
    error_.clear();
    errno = 0;
    file_ = openForWriting(path);
    if (file_ == nullptr)
        return false;
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
}

void OutputFile::fail()
{
    if (!failed_)
        error_ = std::strerror(errno);
    failed_ = true;
}

bool OutputFile::write(std::string_view bytes)
{
    if (file_ == nullptr) {
        errno = EBADF;
        fail();
        return false;
    }
    if (failed_)
        return false;
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        fail();
        cutBackTo(size_); // what went of it would read as a whole record
        return false;
    }
    size_ += bytes.size();
    return true;
}

bool OutputFile::close()
{
    if (file_ != nullptr) {
        errno = 0;
        if (std::fclose(file_) != 0)
            fail();
        file_ = nullptr;
    }
    return !failed_;
}

std::optional<std::string> ReadInputFile(const std::string& path, std::size_t limit, std::string* error)
{
    errno = 0;
    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr) {
        if (error != nullptr)
            *error = std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    char chunk[4096];
    for (std::size_t n; bytes.size() < limit && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.append(chunk, std::min(n, limit - bytes.size()));
    const bool read = std::ferror(file) == 0;
    const int readError = errno;
    std::fclose(file);
    if (!read) {
        if (error != nullptr)
            *error = std::strerror(readError);
        return std::nullopt;
    }
    return bytes;
}

} // namespace kord
