// Files in memory, for the tests that need no real file: each file's bytes
// by its path, on a disk that takes only so many bytes in all.
#pragma once

#include "platform.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kord::test {

class MemoryFiles final : public Files {
public:
    std::map<std::string, std::string> contents;
    // Bytes the disk takes in all; a write past them goes in part and fails
    // with ENOSPC, as a full disk's does.
    std::size_t room = std::numeric_limits<std::size_t>::max();

    std::unique_ptr<WrittenFile> create(const std::string& path, std::string&) override
    {
        contents[path].clear();
        return std::make_unique<File>(*this, contents[path]);
    }
    std::optional<std::string> read(const std::string& path, std::size_t limit, std::string& why) override
    {
        const auto found = contents.find(path);
        if (found == contents.end()) {
            why = std::strerror(ENOENT);
            return std::nullopt;
        }
        return found->second.substr(0, limit);
    }
    InputKind inputKind(const std::string& inputPath, const std::string& outputPath) override
    {
        if (contents.count(inputPath) == 0)
            return InputKind::Missing;
        return inputPath == outputPath ? InputKind::TheOutput : InputKind::Regular;
    }

private:
    std::size_t used() const
    {
        std::size_t n = 0;
        for (const auto& [path, bytes] : contents)
            n += bytes.size();
        return n;
    }

    class File final : public WrittenFile {
    public:
        File(MemoryFiles& disk, std::string& bytes) : disk_(disk), bytes_(bytes) {}
        bool write(std::string_view bytes) override
        {
            const std::size_t free = disk_.room - std::min(disk_.room, disk_.used());
            bytes_.append(bytes.substr(0, free));
            if (bytes.size() <= free)
                return true;
            errno = ENOSPC;
            return false;
        }
        void cutBackTo(std::size_t size) override { bytes_.resize(std::min(size, bytes_.size())); }
        bool close() override { return true; }

    private:
        MemoryFiles& disk_;
        std::string& bytes_;
    };
};

} // namespace kord::test
