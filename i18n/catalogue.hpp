// What each system's part gives the shared one: the message in the user's
// language, and a compiled catalogue (.mo) read in memory.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace i18n {

// The message's translation for the user's language, or the message itself.
const char* translated(const char* message);

std::string fillPlaceholders(std::string_view pattern, std::initializer_list<std::string_view> words);

// A compiled GNU gettext catalogue in memory: its messages are sorted, so a
// lookup is a binary search. A catalogue that is not whole gives nothing.
class MoCatalogue {
public:
    MoCatalogue(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    // The translation, or nullptr when the catalogue has none (or an empty one).
    const char* find(std::string_view message) const;

private:
    std::string_view entry(std::size_t table, std::size_t index) const;
    const unsigned char* bytes_;
    std::size_t size_;
};

} // namespace i18n
