// The programs' messages for people, in the user's language: each is written
// once, in English, where it is said, and the catalogue (po/pt.po) gives it
// in Portuguese. What the system gives byte for byte (the usage, the files'
// texts, the wire trace, the window's texts) is never passed through here.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace i18n {

// The message in the user's language, its placeholders filled: "%s" takes the
// next word, "%2$s" the second (a translation may reorder them), "%%" is "%".
// Numbers are given as text (std::to_string), so that a word never goes
// through printf.
std::string fill(const char* message, std::initializer_list<std::string_view> words);

inline std::string tr(const char* message) { return fill(message, {}); }

template <class... Words>
std::string tr(const char* message, const Words&... words)
{
    return fill(message, {std::string_view(words)...});
}

// Marks a message that is translated later, where it is said (a table's row
// kept in English, then given to tr).
constexpr const char* marked(const char* message) { return message; }

// Takes the user's language from the system: on POSIX the locale of
// messages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, as gettext reads them), on
// Windows the user's interface language. main calls it first, so that the
// system's own words (strerror) follow the same language; tr calls it too.
void followUserLanguage();

} // namespace i18n
