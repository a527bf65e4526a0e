// The output and input files of a command, opened untranslated.
//
// The output file is written without a user-space buffer: every record or
// line is one write, so whatever has been received and written is in the
// file even when the process is ended by a signal. A write the file does not
// take whole (disk full, the file-size limit) is cut off again, and nothing
// is written after it: the file holds whole records only.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace kord {

// Opens a file by its name in UTF-8, as std::fopen does (on Windows by its
// wide name, whatever the ANSI code page).
std::FILE* OpenFile(const std::string& path, const char* mode);

class OutputFile {
public:
    OutputFile() = default;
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
    // The system's part of create(): the file opened for writing, or
    // nothing with the reason in error_.
    std::FILE* openForWriting(const std::string& path);
    // The file cut back to `size` bytes (the system's part).
    void cutBackTo(std::size_t size);

    std::FILE* file_ = nullptr;
    std::size_t size_ = 0; // bytes written whole
    bool failed_ = false;
    std::string error_;
};

// What an upload's input file is, asked before it is read and before the
// output file is created.
enum class InputKind {
    Regular,
    Missing,    // cannot be looked at: it does not open either
    NotRegular, // a folder, a device, a pipe
    TheOutput,  // the output file itself, by whatever path
};
InputKind CheckInputFile(const std::string& inputPath, const std::string& outputPath);

// The input file, read before anything goes to the clock, up to `limit`
// bytes (more than any upload reads); nothing when it cannot be opened or
// read, with the system's reason in error.
std::optional<std::string> ReadInputFile(const std::string& path, std::size_t limit,
                                         std::string* error = nullptr);

} // namespace kord
