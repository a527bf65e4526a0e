// The fancier data file: the fancier record in seven fields, written by GF
// (and at the end of GE) and read back by SF and SD.
//
// Fields 1-3, CR LF, fields 4-7, no line end after the last field; each
// field's width is in kFancierFieldWidths.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>

namespace kord {

inline constexpr std::array<std::size_t, 7> kFancierFieldWidths{9, 21, 26, 7, 21, 9, 9};
inline constexpr std::size_t kFancierFirstLineFields = 3;
inline constexpr std::size_t kFancierFirstLineSize = std::accumulate(
    kFancierFieldWidths.begin(), kFancierFieldWidths.begin() + kFancierFirstLineFields, std::size_t{0});
inline constexpr std::size_t kFancierRecordSize =
    std::accumulate(kFancierFieldWidths.begin(), kFancierFieldWidths.end(), std::size_t{0});
inline constexpr std::size_t kFancierSecondLineSize = kFancierRecordSize - kFancierFirstLineSize;
inline constexpr std::size_t kFancierFileSize = kFancierRecordSize + 2;

using FancierRecord = std::array<std::uint8_t, kFancierRecordSize>;

// The file as GF writes it: every 0x00 of a field as a space.
std::string FormatFancierFile(const FancierRecord& record);

// Where field 7 begins in the file: an editor that trims trailing blanks
// may leave the file ending anywhere after it.
inline constexpr std::size_t kFancierLastFieldAt = kFancierFileSize - kFancierFieldWidths.back();

// The record SF sends from the file's first 104 bytes, with the last byte of
// every field 0x00 whatever the file holds there. When lastFieldMayEndEarly
// (the file holds nothing after the fancier data), a file that ends inside
// field 7 sends 0x00 for the bytes it lacks, as for any byte not read;
// nothing when it ends sooner.
std::optional<FancierRecord> ParseFancierFile(std::string_view file, bool lastFieldMayEndEarly = true);

} // namespace kord
