// The race output files on the real C: drive; a record is on disk before it
// is acknowledged, and a record that could not be written whole is cut back.
#pragma once

#include "core/files.hpp"

class WinFiles : public orv::Files {
public:
    WinFiles() = default;
    ~WinFiles() override;
    WinFiles(const WinFiles&) = delete;
    WinFiles& operator=(const WinFiles&) = delete;

    std::string driveC() override { return "C:\\"; }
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
    // Keeps the system's words for the last error; false.
    bool failed();
    std::string lastError_;
    // Handles, kept as void* so that this header needs no windows.h.
    void* folderLock_ = nullptr; // the named mutex of the race folder, owned
    void* holderNote_ = nullptr; // who owns it, for a second read to name
    void* raceFile_ = nullptr;   // the FEN4X.TXT this read created
};
