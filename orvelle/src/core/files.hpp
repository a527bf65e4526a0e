// The file system as the race read uses it, with the management program's
// "C:\" mapped onto a folder of this system.
#pragma once

#include "bytes.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orv {

class Files {
public:
    virtual ~Files() = default;

    // The folder that stands for "C:\".
    virtual std::string driveC() = 0;
    // The path of name inside folder.
    virtual std::string join(const std::string& folder, const std::string& name) = 0;

    virtual bool exists(const std::string& path) = 0;
    // True once the file is gone.
    virtual bool remove(const std::string& path) = 0;

    // Appends the line to the file, creating it when missing. True only once
    // the whole line is on disk; otherwise nothing of it is left in the file,
    // and a file it created is removed again.
    virtual bool appendLine(const std::string& path, const Bytes& line) = 0;
};

} // namespace orv
