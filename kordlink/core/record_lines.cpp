/*
 * Turns bytes from the clock into output text: records raw with CR LF, zero bytes as spaces,
 * antenna codes as hexadecimal lines.
 */
#include "record_lines.hpp"

#include <cstdio>

namespace kord {

std::string FormatStreamRecord(const std::uint8_t* record, std::size_t size)
{
    return std::string(record, record + size) + "\r\n";
}

std::string ZerosAsSpaces(const std::uint8_t* bytes, std::size_t size)
{
    std::string text(bytes, bytes + size);
    for (auto& c : text)
        if (c == '\0')
            c = ' ';
    return text;
}

std::string FormatAntennaRing(const std::uint8_t (&code)[5])
{
    char line[13];
    std::snprintf(line, sizeof line, "%02X%02X%02X%02X%02X\r\n", code[0], code[1], code[2], code[3], code[4]);
    // Ten digits plus CR LF make 12 bytes; the buffer's thirteenth holds snprintf's terminator.
    return std::string(line, 12);
}

} // namespace kord
