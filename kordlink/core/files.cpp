// The output file on every system; how a file is created, written and cut
// back is the platform's (files_posix.cpp, files_win.cpp).
#include "files.hpp"

#include <cerrno>
#include <cstring>

namespace kord {

OutputFile::~OutputFile() { close(); }

bool OutputFile::create(const std::string& path)
{
    close();
    failed_ = false;
    size_ = 0;
    error_.clear();
    errno = 0;
    file_ = files_.create(path, error_);
    return file_ != nullptr;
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
    if (!file_->write(bytes)) {
        fail();
        file_->cutBackTo(size_); // what went of it would read as a whole record
        return false;
    }
    size_ += bytes.size();
    return true;
}

bool OutputFile::close()
{
    if (file_ != nullptr) {
        errno = 0;
        if (!file_->close())
            fail();
        file_.reset();
    }
    return !failed_;
}

} // namespace kord
