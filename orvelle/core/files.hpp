// The file system as the race read uses it, with the management program's
// "C:\" mapped onto a folder of this system.
#pragma once

#include "bytes.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orv {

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
