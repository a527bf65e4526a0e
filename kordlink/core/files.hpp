// The output file of a command, on the platform's files.
//
// The output file is written without a user-space buffer: every record or
// line is one write, so whatever has been received and written is in the
// file even when the process is ended by a signal. A write the file does not
// take whole (disk full, the file-size limit) is cut off again, and nothing
// is written after it: the file holds whole records only.
#pragma once

#include "platform.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kord {

class OutputFile {
public:
    explicit OutputFile(Files& files) : files_(files) {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or empties the file. False when it cannot be opened, and at
    // once for a FIFO with no reader.
    bool create(const std::string& path);

    // False once anything written to the file has failed; from then on it
    // takes nothing more.
    bool write(std::string_view bytes);

    // Closes the file; false when any write or the close itself failed.
    bool close();
    // The system's reason for the first failure.
    const std::string& error() const { return error_; }

private:
    void fail();

    Files& files_;
    std::unique_ptr<WrittenFile> file_;
    std::size_t size_ = 0; // bytes written whole
    bool failed_ = false;
    std::string error_;
};

} // namespace kord
