// Fuzz target: the input files of SF, SR and SD, against a clock that accepts
// everything. What is refused and the bytes on the wire are compared with a
// small model of the fixed layout the uploads read (fuzz_support.hpp), written
// apart from the program's code.
//
// Input layout: byte 0 chooses SF, SR or SD; the rest is the input file.
#include "command_line.hpp"
#include "fake_line.hpp"
#include "fuzz_support.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kord::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kCommands[] = {"SF", "SR", "SD"};

// The file's byte at `at`, as a read character: end of file reads as 0xFF.
std::uint8_t charAt(const std::string& file, std::size_t at)
{
    return at < file.size() ? static_cast<std::uint8_t>(file[at]) : 0xFF;
}
// The file's byte at `at` as a block read leaves it: past the end, the 0x00 it had.
std::uint8_t blockAt(const std::string& file, std::size_t at)
{
    return at < file.size() ? static_cast<std::uint8_t>(file[at]) : 0x00;
}

std::uint8_t sum(const Bytes& bytes, std::size_t from)
{
    unsigned s = 0;
    for (std::size_t i = from; i < bytes.size(); ++i)
        s += bytes[i];
    return static_cast<std::uint8_t>(s);
}

// The fancier exchange: fields of 9, 21, 26 | CR LF | 7, 21, 9, 9, each
// field's last byte sent as 0x00.
Bytes fancierWire(const std::string& file)
{
    Bytes wire{'A', 'D', 'G', 'S', 'A', 'D', 'G', 'L'};
    const int widths[] = {9, 21, 26, 7, 21, 9, 9};
    std::size_t at = 0;
    for (int w : widths) {
        for (int i = 0; i < w; ++i)
            wire.push_back(i == w - 1 ? 0x00 : blockAt(file, at + i));
        at += w;
        if (at == 56)
            at += 2;
    }
    wire.push_back(sum(wire, 4));
    return wire;
}

int digit(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// The ring exchange up to the two random bytes, or nothing for a count the
// table cannot hold.
std::optional<Bytes> ringWire(const std::string& file)
{
    const int count = ringCount(file);
    if (count < 0 || count > kRingTable)
        return std::nullopt;
    Bytes wire{'A',
               'D',
               'G',
               'S',
               'A',
               'D',
               'G',
               'R',
               static_cast<std::uint8_t>(count >> 8),
               static_cast<std::uint8_t>(count)};
    for (int r = 0; r < count; ++r) {
        const std::size_t line = 6 + 28 * static_cast<std::size_t>(r);
        for (std::size_t at : {0, 1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
            wire.push_back(blockAt(file, line + at));
        wire.push_back(charAt(file, line + 17)); // the mark
        for (std::size_t pair = 0; pair < 4; ++pair) {
            const int high = digit(charAt(file, line + 18 + 2 * pair));
            const int low = digit(charAt(file, line + 19 + 2 * pair));
            wire.push_back(static_cast<std::uint8_t>(16 * high + low));
        }
        wire.push_back(0x00); // the fifth code byte never comes from the file
    }
    return wire;
}

// Compares what was sent for the rings (from `from` on) with the model: the
// same bytes, then two random bytes of a number up to 32767, 0x00 and the
// checksum of everything after "ADGS".
bool ringsMatch(const Bytes& sent, std::size_t from, const Bytes& model)
{
    if (sent.size() - from != model.size() + 4)
        return false;
    if (!std::equal(model.begin(), model.end(), sent.begin() + static_cast<std::ptrdiff_t>(from)))
        return false;
    const std::size_t tail = from + model.size();
    if (sent[tail] > 0x7F || sent[tail + 2] != 0x00)
        return false;
    const Bytes signedPart(sent.begin() + static_cast<std::ptrdiff_t>(from) + 4, sent.end() - 1);
    return sent.back() == sum(signedPart, 0);
}

std::string hexOf(const Bytes& bytes) { return printable(std::string(bytes.begin(), bytes.end()), 400); }

} // namespace
} // namespace kord::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kord::fuzz;
    if (size < 1)
        return 0;
    const std::string command = kCommands[data[0] % 3];
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string inPath = scratch().file("in.txt");
    const std::string outPath = scratch().file("out.txt");
    kord::test::writeFile(inPath, file);
    std::remove(outPath.c_str());

    kord::test::FakeLine clock;
    clock.recordEvents = false;
    // Ready, command accepted, checksum right: for each exchange.
    clock.clockSendsText(command == "SD" ? "OOOOOO" : "OOO");
    const char* argv[] = {"kordlink", "1", command.c_str(), outPath.c_str(), inPath.c_str()};
    const int code = kord::RunKordlink(clock, 5, argv);
    const bool created = std::filesystem::exists(outPath);
    const std::string out = kord::test::readFile(outPath);
    trace(command, code, out, clock.written.size());
    const Bytes& sent = clock.written;

    const UploadVerdict verdict = uploadVerdict(command, file);
    if (verdict == UploadVerdict::Refused) {
        if (code != 4 || created || !sent.empty())
            finding(
                "an input that cannot go to the clock as it stands was not refused with 4 before anything",
                command, code, out);
        return 0;
    }
    if (verdict == UploadVerdict::CountRefused) {
        if (code != 6 || out != "Error" || !sent.empty())
            finding("a ring count the table cannot hold did not end with 6, \"Error\" and nothing sent: " +
                        hexOf(sent),
                    command, code, out);
        return 0;
    }
    if (code != 0 || out != "OK")
        finding("a sound exchange did not end with 0 and \"OK\"", command, code, out);

    Bytes expected;
    std::optional<Bytes> rings;
    if (command != "SR")
        expected = fancierWire(file);
    if (command != "SF")
        rings = ringWire(command == "SD" ? ringPartOf(file) : file);
    const std::size_t fancierBytes = expected.size();
    if (sent.size() < fancierBytes || !std::equal(expected.begin(), expected.end(), sent.begin()))
        finding("the fancier bytes sent differ from the file's layout: " + hexOf(sent), command, code, out);
    if (rings && !ringsMatch(sent, fancierBytes, *rings))
        finding("the ring bytes sent differ from the file's layout: " + hexOf(sent), command, code, out);
    if (command == "SF" && sent.size() != fancierBytes)
        finding("SF sent more than its exchange: " + hexOf(sent), command, code, out);
    return 0;
}
