// What both systems' files share: a file written and read through the C
// library. How a file is opened and cut back is each system's
// (files_posix.cpp, files_win.cpp).
#pragma once

#include "platform.hpp"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace kord {

// An output file through the C library, unbuffered.
class StdioFile final : public WrittenFile {
public:
    using CutBack = void (*)(std::FILE* file, std::size_t size);
    StdioFile(std::FILE* file, CutBack cutBack);
    ~StdioFile() override { close(); }
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;

    bool write(std::string_view bytes) override;
    void cutBackTo(std::size_t size) override { cutBack_(file_, size); }
    bool close() override;

private:
    std::FILE* file_;
    CutBack cutBack_;
};

// Up to `limit` bytes of a file opened for reading, which this closes;
// nothing, with the system's reason in why, when file is nothing (errno
// says why) or cannot be read.
std::optional<std::string> readAndClose(std::FILE* file, std::size_t limit, std::string& why);

} // namespace kord
