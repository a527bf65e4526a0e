// The layout table and the logo's shapes that both faces draw from: a shown
// control outside the window, a shape outside the picture or one name given
// twice would be wrong on both systems' screens at once.
#include "core/logo.hpp"
#include "core/texts.hpp"
#include "core/window_layout.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

using orv::layout::Control;

TEST(WindowLayout, EachControlOnceAndTheShownInsideTheWindow)
{
    std::set<std::pair<std::string, int>> seen;
    for (const Control& c : orv::layout::controls) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
        EXPECT_TRUE(seen.emplace(c.name, c.index).second) << "named twice";
        EXPECT_GE(c.left, 0);
        EXPECT_GE(c.top, 0);
        EXPECT_GT(c.width, 0);
        EXPECT_GT(c.height, 0);
        // A hidden one may run past the edge (the fourth port's does).
        if (c.shown) {
            EXPECT_LE(c.left + c.width, orv::layout::clientWidth);
            EXPECT_LE(c.top + c.height, orv::layout::clientHeight);
        }
    }
}

// Shown at the start: the logo, the two address lines, the status and the
// two buttons; "Ler Prova" first in keyboard order.
TEST(WindowLayout, SixControlsShownLerProvaFirst)
{
    std::set<std::string> shown;
    for (const Control& c : orv::layout::controls)
        if (c.shown)
            shown.insert(c.name);
    EXPECT_EQ(shown, (std::set<std::string>{"BSAIR", "Image1", "Label2", "Label9", "Text5", "lerrelogio"}));
    EXPECT_STREQ(orv::layout::controls[0].name, "lerrelogio");
}

bool inside(orv::logo::Point p)
{
    return p.x >= 0 && p.y >= 0 && p.x < orv::logo::width && p.y < orv::logo::height;
}

// The window's texts are the system's own, byte for byte: every test reads
// them from texts.hpp, so here alone they are spelt out.
TEST(WindowTexts, ByteForByte)
{
    const std::pair<const char*, const char*> texts[] = {
        {orv::texts::done, "Liga\xC3\xA7\xC3\xA3o Terminada"},
        {orv::texts::lineFailure, "Erro na Porta S\xC3\xA9rie ou na Comunica\xC3\xA7\xC3\xA3o."},
        {orv::texts::readError, "Erro de leitura do rel\xC3\xB3gio.Verifique os cabos!"},
        {orv::texts::systemError, "Erro no sistema.Solicite Assist\xC3\xAAncia t\xC3\xA9\x63nica."},
        {orv::texts::fileFailure, "Erro: n\xC3\xA3o foi poss\xC3\xADvel gravar o ficheiro FEN4X.TXT."},
        {orv::texts::hexPrompt, "Texto para ser convertido e enviado(Digitar em hex)"},
    };
    for (const auto& [text, bytes] : texts)
        EXPECT_EQ(std::string(text), std::string(bytes));
}

TEST(Logo, EveryShapeInsideThePicture)
{
    using namespace orv::logo;
    for (const Ellipse& e : ellipses) {
        EXPECT_TRUE(inside({e.left, e.top}) && inside({e.right - 1, e.bottom - 1}));
        EXPECT_LT(e.left, e.right);
        EXPECT_LT(e.top, e.bottom);
    }
    for (const Line& l : lines)
        EXPECT_TRUE(inside(l.from) && inside(l.to));
    for (const Point& p : wing.points)
        EXPECT_TRUE(inside(p));
    EXPECT_TRUE(inside({hourMarks.centre.x - hourMarks.outer, hourMarks.centre.y - hourMarks.outer}));
    EXPECT_TRUE(inside({hourMarks.centre.x + hourMarks.outer, hourMarks.centre.y + hourMarks.outer}));
}

} // namespace
