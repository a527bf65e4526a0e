// The file system as the race read uses it, with the management program's
// "C:\" mapped onto a folder of this system.
#pragma once

#include "bytes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// A moment of the system's local time, to the second.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct FileFacts {
    bool regular = false; // a plain file, not a folder or a device
    std::uint64_t size = 0;
    LocalTime modified; // when it was last written
};

enum class Moved {
    Yes,
    NameTaken, // a file of the new name is there and stays as it was
    No,
};

enum class Appended {
    No,      // nothing of the line is in the file
    ToFile,  // the whole line is on disk, in a file that was there
    NewFile, // the whole line is on disk, in the file it created
};

class Files {
public:
    virtual ~Files() = default;

    // The folder that stands for "C:\".
    virtual std::string driveC() = 0;
    // The path of name inside folder.
    virtual std::string join(const std::string& folder, const std::string& name) = 0;

    virtual bool exists(const std::string& path) = 0;
    virtual bool isFolder(const std::string& path) = 0;
    // The names in a folder; none when it cannot be read.
    virtual std::vector<std::string> names(const std::string& folder) = 0;
    // True once the file is gone.
    virtual bool remove(const std::string& path) = 0;
    // What the file at path is; empty when it cannot be looked at.
    virtual std::optional<FileFacts> facts(const std::string& path) = 0;
    // Renames a file within its folder, never over another file.
    virtual Moved moveAside(const std::string& from, const std::string& to) = 0;

    // Appends the line to the file, creating it when missing. Once it says
    // the line is on disk, it is; otherwise nothing of the line is left in
    // the file, and a file it created is removed again.
    virtual Appended appendLine(const std::string& path, const Bytes& line) = 0;
    // Puts the entry of the file in its folder on disk, so that a file just
    // created survives a power cut.
    virtual bool syncFolderOf(const std::string& path) = 0;

    // Why the last call that failed did so, in the system's words.
    virtual std::string lastError() const = 0;
};

} // namespace orv
