/*
 * Converts between bytes and text: one byte as upper-case hexadecimal, UTF-8 to code points and
 * code points back to UTF-8. Decoding never fails; a byte that starts no valid character becomes
 * U+FFFD and decoding resumes at the next byte.
 */
#include "bytes.hpp"

namespace orv {

std::string hexText(unsigned char byte)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // The high digit is added only from 16 up, so 0x0A gives "A" and 0xD8 gives "D8".
    if (byte >= 16)
        text += digits[byte >> 4];
    text += digits[byte & 15];
    return text;
}

std::u32string decodeUtf8(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the count of continuation bytes: 0xC3 >> 5 is 6, so one
        // more; 0xF0 >> 3 is 30, so three; a continuation byte or 0xF8 and above gives -1.
        int more = lead < 0x80         ? 0
                   : (lead >> 5) == 6  ? 1
                   : (lead >> 4) == 14 ? 2
                   : (lead >> 3) == 30 ? 3
                                       : -1;
        char32_t c = more == 0 ? lead : more == 1 ? lead & 0x1F : more == 2 ? lead & 0x0F : lead & 0x07;
        // A sequence cut off by the end of the text is refused, and each of its bytes then becomes
        // U+FFFD in turn.
        bool valid = more >= 0 && i + static_cast<std::size_t>(more) < text.size();
        for (int k = 1; valid && k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // The shortest form only, and no surrogate or value past U+10FFFF:
        // anything else would let two texts read as one.
        static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        // Example: C0 80 decodes to 0, below least[1] of 0x80, so it is refused.
        valid = valid && c >= least[more] && (c < 0xD800 || c > 0xDFFF) && c <= 0x10FFFF;
        if (!valid) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        out += c;
        i += static_cast<std::size_t>(more) + 1;
    }
    return out;
}

std::string encodeUtf8(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace orv
