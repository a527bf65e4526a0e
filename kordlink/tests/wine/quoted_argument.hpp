// One argument of a command line, quoted so that the started program's C
// runtime splits it back into the very same word: backslashes doubled only
// before a quote, quotes escaped. For narrow and wide command lines alike.
#pragma once

#include <string>

template <typename Char>
std::basic_string<Char> quotedArgument(const std::basic_string<Char>& argument)
{
    std::basic_string<Char> out(1, Char('"'));
    std::size_t backslashes = 0;
    for (Char c : argument) {
        if (c == Char('\\')) {
            ++backslashes;
            continue;
        }
        out.append(c == Char('"') ? 2 * backslashes + 1 : backslashes, Char('\\'));
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, Char('\\'));
    return out + Char('"');
}
