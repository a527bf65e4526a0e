// The command line's words, in a file of their own: a program that takes no
// words (orvelle.exe reads its command line whole) does not import the
// shell's DLL for them.
#include "win_text.hpp"

#include <windows.h>

#include <shellapi.h>

namespace serial {

std::vector<std::string> commandLineWords()
{
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    for (int i = 0; words != nullptr && i < count; ++i)
        out.push_back(utf8FromWide(words[i]));
    LocalFree(words);
    return out;
}

} // namespace serial
