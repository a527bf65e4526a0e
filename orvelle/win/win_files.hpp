// The race output files on the real C: drive; a record is on disk before it
// is acknowledged, and a record that could not be written whole is cut back.
#pragma once

#include "core/files.hpp"

class WinFiles : public orv::Files {
public:
    std::string driveC() override { return "C:\\"; }
    std::string join(const std::string& folder, const std::string& name) override;
    bool exists(const std::string& path) override;
    bool remove(const std::string& path) override;
    bool appendLine(const std::string& path, const orv::Bytes& line) override;
};
