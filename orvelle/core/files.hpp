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

enum class Created {
    Yes,
    NameTaken, // something stands at the name, and stays as it was
    No,
};

// The race folder taken for one read: a second read on it is refused.
enum class Hold {
    Yes,
    ByAnother, // another read holds it
    No,        // the system cannot hold it (a folder missing, a file system without locks)
};

// Where the file a read created stands at the end of the read.
struct RaceFilePlace {
    enum Kind {
        AtItsName, // where the read created it
        Elsewhere, // renamed away: path says where it is now
        Nameless,  // deleted, or replaced by something else: only the read still has it
    } kind = AtItsName;
    std::string path;
    LocalTime modified; // when its last record was stored
};

class Files {
public:
    virtual ~Files() = default;

    // The folder that stands for "C:\".
    virtual std::string driveC() = 0;
    // The path of name inside folder.
    virtual std::string join(const std::string& folder, const std::string& name) = 0;

    // A link is there, whether it leads anywhere or not: names are never
    // followed.
    virtual bool exists(const std::string& path) = 0;
    virtual bool isFolder(const std::string& path) = 0;
    // The names in a folder; none when it cannot be read.
    virtual std::vector<std::string> names(const std::string& folder) = 0;
    // True once the file is gone.
    virtual bool remove(const std::string& path) = 0;
    // What the file at path is, a link being no plain file; empty when it
    // cannot be looked at.
    virtual std::optional<FileFacts> facts(const std::string& path) = 0;
    // Renames a file within its folder, never over another file.
    virtual Moved moveAside(const std::string& from, const std::string& to) = 0;

    // Takes the race folder for this read until releaseFolder or the end of
    // the process, whatever ends it; holder names who has it when another
    // read does.
    virtual Hold holdFolder(const std::string& folder, std::string& holder) = 0;
    virtual void releaseFolder() = 0;

    // Creates the race output file at path for this read alone: never
    // through a link, never over anything that stands there. Every record
    // then goes into this file, whatever later happens to its name.
    virtual Created createRaceFile(const std::string& path) = 0;
    // Appends the line to the race file. Once it says the line is on disk,
    // it is; otherwise nothing of the line is left in the file.
    virtual bool appendToRaceFile(const Bytes& line) = 0;
    // Where the race file created at path now is.
    virtual RaceFilePlace placeOfRaceFile(const std::string& path) = 0;
    // Writes the race file's bytes into a new file at path, on disk, never
    // over another file.
    virtual Created copyRaceFile(const std::string& path) = 0;
    // Removes the race file when it holds nothing and still stands at path;
    // closes it either way.
    virtual void discardEmptyRaceFile(const std::string& path) = 0;
    virtual void closeRaceFile() = 0;

    // Puts the entry of the file in its folder on disk, so that a file just
    // created survives a power cut.
    virtual bool syncFolderOf(const std::string& path) = 0;

    // Why the last call that failed did so, in the system's words.
    virtual std::string lastError() const = 0;
};

} // namespace orv
