/*
 * Checks a race folder after a read and puts what it finds into words for a failure message.
 * raceFolderWrong checks in a fixed order and returns at the first problem: the FEN4X.TXT entry
 * (link or plain file, then its bytes), the old FENLOG.TXT, each FEN4X- file's name through
 * keptNameWrong, the kept contents against the expected ones, and finally any other name.
 * shownBytes puts differing contents on one line each. linesOf and excerpt split text for reports,
 * and linesEndingInCr counts whole records.
 */
#include "race_folder.hpp"

#include "temp_files.hpp"

#include <algorithm>
#include <ctime>
#include <regex>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace orv_tests {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A trailing CR is dropped, so CR LF text gives the same lines as LF text. A last line without
    // LF is still returned, and empty text gives no lines.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string excerpt(const std::string& text, std::size_t count, bool last, const std::string& indent)
{
    const std::vector<std::string> lines = linesOf(text);
    const std::size_t from = last && lines.size() > count ? lines.size() - count : 0;
    std::string out;
    for (std::size_t i = from; i < lines.size() && i < from + count; ++i)
        out += indent + lines[i] + "\n";
    return out;
}

std::size_t linesEndingInCr(const std::string& bytes)
{
    std::size_t count = 0;
    for (std::size_t from = 0; from < bytes.size();) {
        // find gives npos when no LF is left, and min clamps it, so a last unterminated line ends
        // at the text's end: "A\r\nB\r" counts 2.
        const std::size_t end = std::min(bytes.find('\n', from), bytes.size());
        // end > from skips empty lines, so a lone LF never reads the byte before from.
        if (end > from && bytes[end - 1] == '\r')
            ++count;
        from = end + 1;
    }
    return count;
}

bool sameFile(const fs::path& a, const fs::path& b)
{
    return fs::is_regular_file(a) && fs::is_regular_file(b) && testkit::readFile(a) == testkit::readFile(b);
}

std::string shownBytes(const std::string& bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < 60; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // CR LF becomes one '|' and i steps over the LF. A CR without an LF after it is shown as
        // \x0D.
        if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += '|';
            ++i;
        } else if (byte < 0x20 || byte > 0x7E) {
            static const char digits[] = "0123456789ABCDEF";
            // The high nibble comes first, then the low one: 0x1B gives "\x1B" and 0xE9 gives
            // "\xE9".
            out += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
        } else {
            out += static_cast<char>(byte);
        }
    }
    // The 60 counts source bytes, so each CR LF pair uses two of them.
    return bytes.size() > 60 ? out + "..." : out;
}

std::map<std::string, std::string> keptIn(const fs::path& race)
{
    std::map<std::string, std::string> kept;
    // A missing folder gives an empty map and no directory_iterator exception. rfind at position 0
    // tests the prefix.
    if (fs::is_directory(race))
        for (const fs::directory_entry& entry : fs::directory_iterator(race))
            if (const std::string name = entry.path().filename().string(); name.rfind("FEN4X-", 0) == 0)
                kept[name] = testkit::readFile(entry.path());
    return kept;
}

std::string keptNameWrong(const fs::path& path)
{
    // Group 1 captures the time stamp. The optional suffix allows _02 to _99, but not _00 or _01.
    static const std::regex form(R"(FEN4X-(\d{8}-\d{6})(_(0[2-9]|[1-9]\d))?\.TXT)");
    const std::string name = path.filename().string();
    std::smatch parts;
    if (!std::regex_match(name, parts, form))
        return name + " is not a kept file's name";
    struct stat facts {};
    std::tm local{};
    char written[32] = {};
    // The file's last-write time is formatted in local time to the second. A name one second away
    // from it fails.
    if (::stat(path.c_str(), &facts) != 0 || localtime_r(&facts.st_mtime, &local) == nullptr ||
        std::strftime(written, sizeof written, "%Y%m%d-%H%M%S", &local) == 0)
        return "cannot tell when " + name + " was written";
    return parts[1] == written ? std::string() : name + " was last written at " + written;
}

std::string raceFolderWrong(const fs::path& race, const std::optional<std::string>& file,
                            const std::vector<std::string>& kept, bool linkAtName)
{
    const fs::path written = race / "FEN4X.TXT";
    // This is checked first because is_regular_file follows a link: whether FEN4X.TXT is a link
    // must match linkAtName before its bytes are trusted.
    if (linkAtName != fs::is_symlink(written))
        return linkAtName ? "the link at FEN4X.TXT is gone" : "FEN4X.TXT is a link";
    if (!linkAtName && file && (!fs::is_regular_file(written) || testkit::readFile(written) != *file))
        return "FEN4X.TXT is not as expected";
    // symlink_status makes a dangling link count as left too.
    if (!linkAtName && !file && fs::exists(fs::symlink_status(written)))
        return "a FEN4X.TXT was left";
    if (fs::exists(race / "FENLOG.TXT"))
        return "the old FENLOG.TXT is still there";
    // A multiset ignores the order in the folder but counts duplicates, so two kept files with
    // equal bytes need two equal entries in kept.
    std::multiset<std::string> keptFound;
    for (const auto& [name, bytes] : keptIn(race)) {
        if (const std::string wrong = keptNameWrong(race / name); !wrong.empty())
            return wrong;
        keptFound.insert(bytes);
    }
    if (const std::multiset<std::string> expected(kept.begin(), kept.end()); keptFound != expected) {
        const auto list = [](const std::multiset<std::string>& files) {
            std::string out;
            for (const std::string& bytes : files)
                out += "\n    " + shownBytes(bytes);
            // An empty side is shown as " none", so both lists stay readable.
            return files.empty() ? std::string(" none") : out;
        };
        return "kept aside:" + list(keptFound) + "\n  expected:" + list(expected);
    }
    // This runs last, so a name that fails here is neither FEN4X.TXT nor a kept file, and it may
    // be a directory.
    if (fs::is_directory(race))
        for (const fs::directory_entry& entry : fs::directory_iterator(race))
            if (const std::string name = entry.path().filename().string();
                name != "FEN4X.TXT" && name.rfind("FEN4X-", 0) != 0)
                return "the folder holds " + name;
    return {};
}

} // namespace orv_tests
