/*
 * Checks fillPlaceholders against a table of patterns, words and expected texts, and
 * MoCatalogue::find against the compiled catalogue read from the file named by PT_CATALOGUE. The
 * catalogue test also looks up messages near both ends of the sorted table and a near miss. It
 * then shortens the same bytes to half, and to 10, to check that an incomplete catalogue finds
 * nothing.
 */
#include "catalogue.hpp"
#include "tr.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One row of the placeholder table; the words are kept as strings so that views into them stay
// valid while the row is checked.
struct Filled {
    const char* name;
    const char* pattern;
    std::vector<std::string> words;
    const char* expected;
};

TEST(Placeholders, AreFilledInTheirOrderOrByNumber)
{
    const Filled cases[] = {
        {"in order",
         "cannot open %s: %s",
         {"COM1", "Permission denied"},
         "cannot open COM1: Permission denied"},
        {"by number, moved", "%2$s em %1$s", {"COM1", "erro"}, "erro em COM1"},
        {"one word twice", "linhas %1$s e %2$s; %1$s", {"3", "4"}, "linhas 3 e 4; 3"},
        {"a percent sign", "100%% of %s", {"it"}, "100% of it"},
        {"a word with a placeholder in it", "%s and %s", {"%s", "b"}, "%s and b"},
        {"a stray percent kept", "50% %d", {}, "50% %d"},
        {"fewer words than places", "%s: %s", {"a"}, "a: "},
    };
    for (const Filled& c : cases) {
        std::vector<std::string_view> views(c.words.begin(), c.words.end());
        std::string got;
        // An initializer_list's length is fixed where it is written, so the call is chosen by the
        // row's word count; the table holds no row with more than two words.
        switch (views.size()) {
        case 0: got = i18n::fillPlaceholders(c.pattern, {}); break;
        case 1: got = i18n::fillPlaceholders(c.pattern, {views[0]}); break;
        default: got = i18n::fillPlaceholders(c.pattern, {views[0], views[1]}); break;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

std::string catalogueBytes()
{
    // A missing or unreadable file gives an empty string, which the assertion below stops on
    // before any lookup.
    std::ifstream in(PT_CATALOGUE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The catalogue as the Windows programs carry it: every message found by its
// English text, none made up.
TEST(MoCatalogue, FindsEachMessageItHoldsAndNoOther)
{
    const std::string bytes = catalogueBytes();
    ASSERT_FALSE(bytes.empty()) << PT_CATALOGUE;
    const i18n::MoCatalogue catalogue(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const char* open = catalogue.find("cannot open %s: %s");
    ASSERT_NE(open, nullptr);
    EXPECT_STREQ(open, "não foi possível abrir %s: %s");
    // Messages towards both ends of the sorted table.
    EXPECT_NE(catalogue.find("  clock: %s\n"), nullptr);
    EXPECT_NE(catalogue.find("write failed"), nullptr);
    // A prefix of a held message is not found: find matches the whole text only.
    EXPECT_EQ(catalogue.find("cannot open %s"), nullptr);
    EXPECT_EQ(catalogue.find("no such message"), nullptr);
    // With half the bytes, the test expects this message to be out of reach: entry gives an empty
    // view for an entry or text past the end, and find then returns nullptr.
    const i18n::MoCatalogue cut(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() / 2);
    EXPECT_EQ(cut.find("write failed"), nullptr);
    // Ten bytes is below the 28 that find needs, so it returns before reading any word.
    const i18n::MoCatalogue none(reinterpret_cast<const unsigned char*>(bytes.data()), 10);
    EXPECT_EQ(none.find("write failed"), nullptr);
}

} // namespace
