/*
 * Converts between the fancier record and its file: formatting splits the record after field 3
 * with a CR LF, showing 0x00 as spaces; parsing copies each field by width, skips that CR LF and
 * sets each field's last byte to 0x00.
 */
#include "fancier_file.hpp"

#include "record_lines.hpp"

#include <algorithm>

namespace kord {

std::string FormatFancierFile(const FancierRecord& record)
{
    return ZerosAsSpaces(record.data(), kFancierFirstLineSize) + "\r\n" +
           ZerosAsSpaces(record.data() + kFancierFirstLineSize, kFancierSecondLineSize);
}

std::optional<FancierRecord> ParseFancierFile(std::string_view file, bool lastFieldMayEndEarly)
{
    // With widths 9, 21, 26, 7, 21, 9, 9 the file needs 104 bytes, or 95 when field 7 may end
    // early.
    if (file.size() < (lastFieldMayEndEarly ? kFancierLastFieldAt : kFancierFileSize))
        return std::nullopt;
    FancierRecord record{};
    std::size_t at = 0;  // in the file
    std::size_t end = 0; // in the record
    for (const std::size_t width : kFancierFieldWidths) {
        // The min caps the copy at what the file still holds, so bytes past its end stay 0x00.
        std::copy_n(file.data() + at, std::min(width, file.size() - std::min(at, file.size())),
                    record.data() + end);
        at += width;
        end += width;
        record[end - 1] = 0x00; // each field ends in a terminator
        if (end == kFancierFirstLineSize)
            at += 2; // the CR LF
    }
    return record;
}

} // namespace kord
