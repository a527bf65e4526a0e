// The placeholders, filled after translation: the translator sees a whole
// sentence and may move its words.
#include "catalogue.hpp"
#include "tr.hpp"

#include <cctype>
#include <cstddef>

namespace i18n {

// Walks the pattern byte by byte. "%%" gives '%', "%s" takes the word after the last one used, and
// "%N$s" with N from 1 takes word N. Any other '%' is copied as it stands, and the bytes after it
// are then read as plain text. A place with no word left gives nothing.
std::string fillPlaceholders(std::string_view pattern, std::initializer_list<std::string_view> words)
{
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            text += pattern[i];
            continue;
        }
        std::size_t at = i + 1;
        std::size_t chosen = next;
        if (std::isdigit(static_cast<unsigned char>(pattern[at]))) {
            std::size_t n = 0;
            while (at < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[at])))
                n = n * 10 + static_cast<std::size_t>(pattern[at++] - '0');
            // For "%2$s", n is 2, at stops on '$', chosen becomes 1 and at moves onto 's'. "%0$s"
            // and "%2d" fall to the else branch and keep only their '%'.
            if (at + 1 < pattern.size() && pattern[at] == '$' && pattern[at + 1] == 's' && n >= 1) {
                chosen = n - 1;
                at += 1;
            } else {
                text += pattern[i];
                continue;
            }
        }
        // The check on at keeps "%1$%" from counting as a percent sign.
        if (pattern[at] == '%' && at == i + 1) {
            text += '%';
        } else if (pattern[at] == 's') {
            if (chosen < words.size())
                text += words.begin()[chosen];
            // The count goes on from the numbered word: "%2$s %s" fills words 2 and then 3.
            next = chosen + 1;
        } else {
            text += pattern[i];
            continue;
        }
        // Skips the placeholder's bytes; the loop's ++i then steps past its last one.
        i = at;
    }
    return text;
}

std::string fill(const char* message, std::initializer_list<std::string_view> words)
{
    // The translation is filled, never the words, so a '%' inside a word is copied as it stands.
    return fillPlaceholders(translated(message), words);
}

} // namespace i18n
