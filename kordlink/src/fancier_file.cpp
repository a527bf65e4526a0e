#include "fancier_file.hpp"

#include "record_lines.hpp"

namespace kord {

std::string FormatFancierFile(const FancierRecord& record)
{
    return ZerosAsSpaces(record.data(), kFancierFirstLineSize) + "\r\n" +
           ZerosAsSpaces(record.data() + kFancierFirstLineSize, kFancierRecordSize - kFancierFirstLineSize);
}

FancierRecord ParseFancierFile(std::string_view file)
{
    FancierRecord record{};
    std::size_t at = 0;  // in the file
    std::size_t end = 0; // in the record
    for (const std::size_t width : kFancierFieldWidths) {
        for (std::size_t i = 0; i < width && at + i < file.size(); ++i)
            record[end + i] = static_cast<std::uint8_t>(file[at + i]);
        at += width;
        end += width;
        record[end - 1] = 0x00; // each field ends in a terminator
        if (end == kFancierFirstLineSize)
            at += 2; // the CR LF
    }
    return record;
}

} // namespace kord
