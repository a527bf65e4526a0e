// The .mo layout: a magic number giving the byte order, the number of
// messages, then two tables (originals, translations) of length and offset
// pairs; the originals sorted by their bytes.
#include "catalogue.hpp"

#include <cstdint>

namespace i18n {

namespace {

// Read little-endian; a catalogue written in the other byte order reads as the swapped value
// below.
constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kMagicSwapped = 0xde120495;

// Needs four readable bytes at `at`; callers check the size first.
std::uint32_t word(const unsigned char* at, bool swapped)
{
    const std::uint32_t little = std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 |
                                 std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
    const std::uint32_t big = std::uint32_t(at[3]) | std::uint32_t(at[2]) << 8 | std::uint32_t(at[1]) << 16 |
                              std::uint32_t(at[0]) << 24;
    return swapped ? big : little;
}

} // namespace

// `table` is the byte offset of a table of 8-byte (length, offset) pairs. Any pair or text
// reaching past size_ gives an empty view. With size_ 100, offset 90 and length 10, the text is
// refused: at least one byte must follow it inside the buffer.
std::string_view MoCatalogue::entry(std::size_t table, std::size_t index) const
{
    // find has already checked the magic, so here only its byte order matters.
    const bool swapped = word(bytes_, false) == kMagicSwapped;
    const std::size_t at = table + index * 8;
    if (at + 8 > size_)
        return {};
    const std::size_t length = word(bytes_ + at, swapped);
    const std::size_t offset = word(bytes_ + at + 4, swapped);
    if (offset > size_ || length >= size_ - offset)
        return {};
    return {reinterpret_cast<const char*>(bytes_ + offset), length};
}

const char* MoCatalogue::find(std::string_view message) const
{
    // Below 28 bytes the header is not whole; the words read here end at byte 20.
    if (size_ < 28)
        return nullptr;
    const std::uint32_t magic = word(bytes_, false);
    if (magic != kMagic && magic != kMagicSwapped)
        return nullptr;
    const bool swapped = magic == kMagicSwapped;
    const std::size_t count = word(bytes_ + 8, swapped);
    const std::size_t originals = word(bytes_ + 12, swapped);
    const std::size_t translations = word(bytes_ + 16, swapped);
    // A binary search over the sorted originals; string_view compares as unsigned bytes, the order
    // the table is sorted in.
    std::size_t low = 0, high = count;
    while (low < high) {
        // Written this way so that low + high cannot overflow.
        const std::size_t middle = low + (high - low) / 2;
        const std::string_view original = entry(originals, middle);
        if (original == message) {
            const std::string_view text = entry(translations, middle);
            // An empty translation counts as none, so the caller keeps the English. The pointer
            // points into the caller's bytes and lives only as long as they do.
            return text.empty() ? nullptr : text.data();
        }
        if (original < message)
            low = middle + 1;
        else
            high = middle;
    }
    // An entry cut off by the buffer's end reads as empty, sorts below any non-empty message, and
    // the search moves past it.
    return nullptr;
}

} // namespace i18n
