#include "files.hpp"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>

#include <sys/stat.h>
#else
#include <sys/stat.h>
#endif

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

void OutputFile::write(std::string_view bytes)
{
    if (file_ == nullptr) {
        failed_ = true;
        return;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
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

#ifdef _WIN32
namespace {
std::string fullPath(const std::string& path)
{
    char full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return n == 0 || n >= sizeof full ? path : std::string(full, n);
}
} // namespace

InputKind CheckInputFile(const std::string& inputPath, const std::string& outputPath)
{
    struct _stat64 in {};
    if (_stat64(inputPath.c_str(), &in) != 0)
        return InputKind::Missing;
    if ((in.st_mode & _S_IFMT) != _S_IFREG)
        return InputKind::NotRegular;
    if (_stricmp(fullPath(inputPath).c_str(), fullPath(outputPath).c_str()) == 0)
        return InputKind::TheOutput;
    return InputKind::Regular;
}
#else
InputKind CheckInputFile(const std::string& inputPath, const std::string& outputPath)
{
    struct stat in {};
    if (::stat(inputPath.c_str(), &in) != 0)
        return InputKind::Missing;
    if (!S_ISREG(in.st_mode))
        return InputKind::NotRegular;
    struct stat out {};
    if (::stat(outputPath.c_str(), &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino)
        return InputKind::TheOutput;
    return InputKind::Regular;
}
#endif

std::optional<std::string> ReadInputFile(const std::string& path, std::size_t limit)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::nullopt;
    std::string bytes;
    char chunk[4096];
    for (std::size_t n; bytes.size() < limit && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.append(chunk, std::min(n, limit - bytes.size()));
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    if (!read)
        return std::nullopt;
    return bytes;
}

} // namespace kord
