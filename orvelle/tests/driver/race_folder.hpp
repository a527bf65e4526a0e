// The race folder as a read must leave it, checked the same way on every
// face: FEN4X.TXT, the earlier reads' records kept aside under their time,
// and nothing else; with the bytes shown on one line when they differ.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv_tests {

// Bytes on one line: CR LF as |, other control bytes and those above 0x7E
// in hexadecimal; at most 60 bytes.
std::string shownBytes(const std::string& bytes);

// The files an earlier read's records were kept in (FEN4X-*.TXT), by name.
std::map<std::string, std::string> keptIn(const std::filesystem::path& race);

// Why a kept file's name is not FEN4X-YYYYMMDD-HHMMSS.TXT (or _02 to _99
// before .TXT) by the local time of its last write; empty when it is.
std::string keptNameWrong(const std::filesystem::path& path);

// What is wrong with the folder after the last read: FEN4X.TXT as file says
// (none when empty), a plain file and no link, or the link another program
// put there when linkAtName; files kept aside with the contents of kept in
// any order, no FENLOG.TXT, and nothing else. Empty when all is right.
std::string raceFolderWrong(const std::filesystem::path& race, const std::optional<std::string>& file,
                            const std::vector<std::string>& kept, bool linkAtName = false);

// Lines of a file's bytes that end with CR (the last one counted without its
// LF too): the whole records in a FEN4X.TXT.
std::size_t linesEndingInCr(const std::string& bytes);

// Both files there, with the same bytes.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// The lines of text, a CR before each LF taken off.
std::vector<std::string> linesOf(const std::string& text);
// The first or the last count lines of text, each indented.
std::string excerpt(const std::string& text, std::size_t count, bool last,
                    const std::string& indent = "    ");

} // namespace orv_tests
