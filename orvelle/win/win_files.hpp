// The race output files on the real C: drive; a record is on disk before it
// is acknowledged, and a record that could not be written whole is cut back.
#pragma once

#include "core/files.hpp"

class WinFiles : public orv::Files {
public:
    std::string driveC() override { return "C:\\"; }
    std::string join(const std::string& folder, const std::string& name) override;
    bool exists(const std::string& path) override;
    bool isFolder(const std::string& path) override;
    std::vector<std::string> names(const std::string& folder) override;
    bool remove(const std::string& path) override;
    std::optional<orv::FileFacts> facts(const std::string& path) override;
    orv::Moved moveAside(const std::string& from, const std::string& to) override;
    orv::Appended appendLine(const std::string& path, const orv::Bytes& line) override;
    bool syncFolderOf(const std::string& path) override;
    std::string lastError() const override { return lastError_; }

private:
    // Keeps the system's words for the last error; false.
    bool failed();
    std::string lastError_;
};
