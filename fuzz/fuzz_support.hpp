// What both fuzz targets share: a scratch folder kept for the whole process,
// runs of one command line, and the way a broken rule is reported.
#pragma once

#include "printable.hpp"
#include "ring_list_file.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kord::fuzz {

// One folder per fuzzing process; the files in it are rewritten every run.
inline const test::TempDir& scratch()
{
    static const test::TempDir dir;
    return dir;
}

inline std::string printable(const std::string& bytes, std::size_t limit = 200)
{
    return fuzzing::printable(bytes, limit);
}

// A broken rule is a finding: say which, and stop so the fuzzer keeps the input.
[[noreturn]] inline void finding(const std::string& rule, const std::string& command, int code,
                                 const std::string& output)
{
    std::fprintf(stderr, "\n*** FINDING: %s\n    command %s, exit code %d, output file (%zu bytes) \"%s\"\n",
                 rule.c_str(), command.c_str(), code, output.size(), printable(output).c_str());
    std::abort();
}

// With KORD_FUZZ_TRACE set, every run shows its outcome, to check a seed.
inline void trace(const std::string& command, int code, const std::string& output, std::size_t sent)
{
    static const bool on = std::getenv("KORD_FUZZ_TRACE") != nullptr;
    if (on)
        std::fprintf(stderr, "%s: exit code %d, %zu bytes sent, output \"%s\"\n", command.c_str(), code, sent,
                     printable(output, 80).c_str());
}

// --- A model of the upload input files, apart from the program's code -------

// The table size is the program's: the model judges the layout, not the limit.
inline constexpr int kRingTable = static_cast<int>(kord::kRingTableSize);
inline constexpr std::size_t kFancierFileBytes = 104;
inline constexpr std::size_t kRingLineBytes = 28;
// What the clock uses of the last field of SF's file, and of a ring line:
// bytes past them may be missing (trimmed blanks, no final CR LF).
inline constexpr std::size_t kFancierUsedBytes = kFancierFileBytes - 9;
inline constexpr std::size_t kRingLineUsedBytes = 26;

// Whether the first four characters hold a number at all: white space, a
// sign, then at least one digit.
inline bool countHasDigits(const std::string& file)
{
    std::string head = file.substr(0, 4);
    head = head.substr(0, head.find('\0'));
    std::size_t i = 0;
    while (i < head.size() && (head[i] == ' ' || (head[i] >= '\t' && head[i] <= '\r')))
        ++i;
    if (i < head.size() && (head[i] == '+' || head[i] == '-'))
        ++i;
    return i < head.size() && head[i] >= '0' && head[i] <= '9';
}

// The count as a C library reads a decimal number from the first four
// characters: white space, a sign, digits up to the first other character.
inline int ringCount(const std::string& file)
{
    std::string head = file.substr(0, 4);
    head = head.substr(0, head.find('\0'));
    std::size_t i = 0;
    while (i < head.size() && (head[i] == ' ' || (head[i] >= '\t' && head[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < head.size() && (head[i] == '+' || head[i] == '-'))
        negative = head[i++] == '-';
    int value = 0;
    for (; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
        value = value * 10 + (head[i] - '0');
    return negative ? -value : value;
}

// In SD the ring list follows the fancier data file and a CR LF.
inline std::string ringPartOf(const std::string& sdFile)
{
    return sdFile.size() > kFancierFileBytes + 2 ? sdFile.substr(kFancierFileBytes + 2) : "";
}

enum class UploadVerdict { Sent, Refused, CountRefused };

// An input refused before anything (code 4): a fancier part shorter than what
// the clock uses (SF: up to its last field; SD: all 104 bytes, as the ring
// list follows at a fixed place), a count with no digit, a ring list that
// ends before the last ring's code, a code digit that is not hexadecimal. A
// count below 0 or above the table: "Error", nothing sent.
inline UploadVerdict uploadVerdict(const std::string& command, const std::string& file)
{
    if (command == "SF")
        return file.size() < kFancierUsedBytes ? UploadVerdict::Refused : UploadVerdict::Sent;
    if (command == "SD" && file.size() < kFancierFileBytes)
        return UploadVerdict::Refused;
    const std::string rings = command == "SD" ? ringPartOf(file) : file;
    if (!countHasDigits(rings))
        return UploadVerdict::Refused;
    const int count = ringCount(rings);
    if (count < 0 || count > kRingTable)
        return UploadVerdict::CountRefused;
    if (count > 0 &&
        rings.size() < 6 + kRingLineBytes * static_cast<std::size_t>(count - 1) + kRingLineUsedBytes)
        return UploadVerdict::Refused;
    for (int r = 0; r < count; ++r)
        for (std::size_t d = 0; d < 8; ++d)
            if (!std::isxdigit(static_cast<unsigned char>(rings[6 + kRingLineBytes * r + 18 + d])))
                return UploadVerdict::Refused;
    return UploadVerdict::Sent;
}

// Reads the fuzzer's bytes front to back; past the end every read gives 0.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::size_t left() const { return size_ - at_; }
    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    unsigned word()
    {
        const unsigned low = byte();
        return low | (static_cast<unsigned>(byte()) << 8);
    }
    std::string take(std::size_t count)
    {
        count = std::min(count, left());
        std::string out(reinterpret_cast<const char*>(data_ + at_), count);
        at_ += count;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace kord::fuzz
