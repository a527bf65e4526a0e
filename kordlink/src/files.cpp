#include "files.hpp"

namespace kord {

OutputFile::~OutputFile() { close(); }

bool OutputFile::create(const std::string& path)
{
    close();
    failed_ = false;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr)
        return false;
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
}

void OutputFile::write(const void* bytes, std::size_t count)
{
    if (file_ == nullptr) {
        failed_ = true;
        return;
    }
    if (count != 0 && std::fwrite(bytes, 1, count, file_) != count)
        failed_ = true;
}

bool OutputFile::close()
{
    if (file_ != nullptr) {
        if (std::fclose(file_) != 0)
            failed_ = true;
        file_ = nullptr;
    }
    return !failed_;
}

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& path)
{
    close();
    file_ = std::fopen(path.c_str(), "rb");
    return file_ != nullptr;
}

std::size_t InputFile::readBlock(void* buffer, std::size_t count)
{
    return file_ == nullptr ? 0 : std::fread(buffer, 1, count, file_);
}

int InputFile::readChar() { return file_ == nullptr ? -1 : std::fgetc(file_); }

void InputFile::close()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

} // namespace kord
