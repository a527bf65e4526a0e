// Windows: the catalogue is built into the program (pt_catalogue.cpp, made
// from po/pt.po at build time), and the language is the user's interface
// language: Portuguese of any country takes it, any other English.
#include "catalogue.hpp"
#include "tr.hpp"

#include <windows.h>

namespace i18n {

extern const unsigned char kPortugueseCatalogue[];
extern const std::size_t kPortugueseCatalogueSize;

namespace {

bool portugueseUser() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_PORTUGUESE; }

} // namespace

// The system's own words need nothing: the language is asked at the first message.
void followUserLanguage() {}

const char* translated(const char* message)
{
    static const bool portuguese = portugueseUser();
    if (!portuguese)
        return message;
    static const MoCatalogue catalogue(kPortugueseCatalogue, kPortugueseCatalogueSize);
    const char* text = catalogue.find(message);
    return text != nullptr ? text : message;
}

} // namespace i18n
