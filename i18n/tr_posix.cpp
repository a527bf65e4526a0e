// POSIX: GNU gettext, with the compiled catalogue where the programs are
// installed (<prefix>/bin beside <prefix>/share/locale), so that a build
// tree and an unpacked package find theirs as an installed one does. Each
// package carries the catalogue under its own name (one file belongs to one
// package): a program takes it from whichever is installed.
#include "catalogue.hpp"
#include "text_domains.hpp"
#include "tr.hpp"

#include <libintl.h>
#include <limits.h>
#include <unistd.h>

#include <clocale>
#include <string>

namespace i18n {

namespace {

std::string localeFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return kInstalledLocaleDir;
    const std::string program(path, static_cast<std::size_t>(n));
    return program.substr(0, program.rfind('/') + 1) + kLocaleFromBin;
}

bool takeLanguage()
{
    // Messages only: the programs' numbers, letters and files stay as they are.
    // A locale the system has not generated leaves "C": English, said nowhere.
    std::setlocale(LC_MESSAGES, "");
    const std::string folder = localeFolder();
    for (const char* domain : kTextDomains) {
        ::bindtextdomain(domain, folder.c_str());
        ::bind_textdomain_codeset(domain, "UTF-8");
    }
    return true;
}

} // namespace

void followUserLanguage()
{
    static const bool taken = takeLanguage();
    (void)taken;
}

const char* translated(const char* message)
{
    followUserLanguage();
    for (const char* domain : kTextDomains) {
        const char* text = ::dgettext(domain, message);
        if (text != message)
            return text;
    }
    return message;
}

} // namespace i18n
