// The race output files on a POSIX system: "C:\" is a folder of this system,
// and a record is on disk before it is acknowledged.
#pragma once

#include "core/files.hpp"

#include <functional>
#include <string>

// Renames a file where the file system cannot refuse to replace one: a hard
// link can, and where there are none the name is looked up first.
orv::Moved moveAsideByLink(const std::string& from, const std::string& to);

class SystemFiles : public orv::Files {
public:
    // driveC gives the folder that stands for "C:\" when it is asked for.
    explicit SystemFiles(std::function<std::string()> driveC) : driveCFolder(std::move(driveC)) {}
    ~SystemFiles() override;
    SystemFiles(const SystemFiles&) = delete;
    SystemFiles& operator=(const SystemFiles&) = delete;

    std::string driveC() override { return driveCFolder(); }
    std::string join(const std::string& folder, const std::string& name) override;
    bool exists(const std::string& path) override;
    bool isFolder(const std::string& path) override;
    std::vector<std::string> names(const std::string& folder) override;
    bool remove(const std::string& path) override;
    std::optional<orv::FileFacts> facts(const std::string& path) override;
    orv::Moved moveAside(const std::string& from, const std::string& to) override;
    orv::Hold holdFolder(const std::string& folder, std::string& holder) override;
    void releaseFolder() override;
    orv::Created createRaceFile(const std::string& path) override;
    bool appendToRaceFile(const orv::Bytes& line) override;
    orv::RaceFilePlace placeOfRaceFile(const std::string& path) override;
    orv::Created copyRaceFile(const std::string& path) override;
    void discardEmptyRaceFile(const std::string& path) override;
    void closeRaceFile() override;
    bool syncFolderOf(const std::string& path) override;
    std::string lastError() const override { return lastError_; }

private:
    // Keeps the system's reason for the failure that is returning.
    bool failed();

    std::function<std::string()> driveCFolder;
    std::string lastError_;
    int heldFolder = -1; // the race folder, flocked while the read runs
    int raceFile = -1;   // the FEN4X.TXT this read created
};
