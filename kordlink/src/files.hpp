// The output and input files of a command, opened untranslated.
//
// The output file is written without a user-space buffer: every record or
// line is one write, so whatever has been received and written is in the
// file even when the process is ended by a signal or by the clock's refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kord {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or empties the file. False when it cannot be opened.
    bool create(const std::string& path);
    bool isOpen() const { return file_ != nullptr; }

    void write(const void* bytes, std::size_t count);
    void write(std::string_view text) { write(text.data(), text.size()); }

    // Closes the file; false when any write or the close itself failed.
    bool close();

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool open(const std::string& path);
    bool isOpen() const { return file_ != nullptr; }

    // Reads up to count bytes; a short read leaves the rest of the buffer as it was.
    std::size_t readBlock(void* buffer, std::size_t count);
    // One character, or -1 at the end of the file.
    int readChar();
    void close();

private:
    std::FILE* file_ = nullptr;
};

} // namespace kord
