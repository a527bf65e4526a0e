// The window's controls as both faces lay them out: each control's name as
// the programs and their tests know it, its kind, its place in twips (1440 to
// the inch, 15 to a pixel at 96 dpi), first text and look. In keyboard order:
// the controls that take the focus are visited in the order of this table.
#pragma once

#include "colour.hpp"
#include "texts.hpp"

#include <iterator>

namespace orv::layout {

enum class Kind { Picture, Label, TextBox, Button, Option };
// The window's sans serif at 8.25 or 9.75 points.
enum class Font { Regular, Bold, Large, LargeBold };
// The text's colour: the system's, or one of the window's own.
enum class Ink { Plain, DarkGreen, Navy };
// The background: the system's, white, or for a text box the window's own
// face colour, as a label's.
enum class Paper { Plain, White, Face };

// The colour of an ink other than Plain.
constexpr Colour colourOf(Ink ink) { return ink == Ink::Navy ? Colour{0, 0, 128} : Colour{0, 64, 0}; }
inline constexpr Colour white{255, 255, 255};

// Each control's identifier: the Win32 window's control id, and where the
// Qt window keeps it. The option buttons portan(0) to portan(3) follow each
// other.
enum Id : int {
    Image1 = 100,
    Label2,
    Label9,
    Text5,
    lerrelogio,
    BSAIR,
    Label3,
    portan0,
    portan1,
    portan2,
    portan3,
    Label8,
    Text2,
    Label6,
    CLaser,
    Label7,
    DispHexa,
    Command11,
    Text1,
    Label5,
    Text4,
    Label1,
    Label4,
    Text3,
    idsEnd
};
inline constexpr int firstId = Image1;
inline constexpr int idCount = idsEnd - Image1;

struct Control {
    Id id;
    const char* name;
    int index; // the member of a control array (portan), else -1
    Kind kind;
    const char* text; // UTF-8
    int left, top, width, height;
    Font font;
    bool shown;
    Ink ink = Ink::Plain;
    Paper paper = Paper::Plain;
    bool enabled = true;
};

inline constexpr int clientWidth = 5655;
inline constexpr int clientHeight = 2325;

inline constexpr Control controls[] = {
    {lerrelogio, "lerrelogio", -1, Kind::Button, "Ler Prova", 2160, 1440, 1200, 375, Font::Regular, true},
    {BSAIR, "BSAIR", -1, Kind::Button, "SAIR", 2160, 1920, 1200, 375, Font::Regular, true},
    {CLaser, "CLaser", -1, Kind::Label, ".", 480, 1680, 375, 255, Font::LargeBold, false, Ink::Plain,
     Paper::White},
    {Text1, "Text1", -1, Kind::TextBox, ".", 4200, 1680, 255, 285, Font::Regular, false, Ink::Plain,
     Paper::Plain, false},
    {Label3, "Label3", -1, Kind::Label, "PORTA :", 2520, 210, 735, 225, Font::Bold, false, Ink::Navy},
    {Label4, "Label4", -1, Kind::Label, "SETTINGS", 1200, 1920, 330, 300, Font::Regular, false},
    {Text3, "Text3", -1, Kind::TextBox, "9600,n,8,1", 1740, 1890, 375, 210, Font::Regular, false},
    {Label5, "Label5", -1, Kind::Label, "HANDSHAKING", 4230, 1800, 285, 270, Font::Regular, false},
    {Text4, "Text4", -1, Kind::TextBox, "0", 4605, 1800, 285, 255, Font::Regular, false},
    {Command11, "Command11", -1, Kind::Button, "Texto Livre", 3480, 1680, 585, 255, Font::Regular, false},
    {Label1, "Label1", -1, Kind::Label, "0=NONE,1=XONXOFF", 5040, 1800, 495, 255, Font::Regular, false},
    {Label2, "Label2", -1, Kind::Label, "NORDA,LDA.", 840, 240, 1215, 255, Font::Bold, true, Ink::DarkGreen},
    {DispHexa, "DispHexa", -1, Kind::Label, ".", 1440, 1680, 255, 255, Font::Regular, false, Ink::Plain,
     Paper::White},
    {portan0, "portan", 0, Kind::Option, "1", 3360, 120, 495, 375, Font::Regular, false},
    {portan1, "portan", 1, Kind::Option, "2", 3960, 120, 495, 375, Font::Regular, false},
    {portan2, "portan", 2, Kind::Option, "3", 4560, 120, 615, 375, Font::Regular, false},
    {portan3, "portan", 3, Kind::Option, "4", 5160, 120, 615, 375, Font::Regular, false},
    {Label6, "Label6", -1, Kind::Label, "Char:", 0, 1680, 495, 375, Font::Regular, false},
    {Label7, "Label7", -1, Kind::Label, "Hex :", 960, 1680, 495, 255, Font::Regular, false},
    {Label8, "Label8", -1, Kind::Label, "T1:", 2640, 570, 375, 225, Font::Bold, false, Ink::Navy},
    {Text2, "Text2", -1, Kind::TextBox, "300", 3000, 525, 615, 300, Font::Regular, false},
    {Text5, "Text5", -1, Kind::TextBox, ".", 120, 1080, 5415, 255, Font::Regular, true, Ink::Plain,
     Paper::Face},
    {Label9, "Label9", -1, Kind::Label, ORVELLE_PRODUCT_NAME " " CLOCKS_VERSION, 120, 720, 1935, 255,
     Font::Large, true, Ink::DarkGreen},
    {Image1, "Image1", -1, Kind::Picture, "", 120, 120, 540, 510, Font::Regular, true},
};

// Each identifier is one control's, and each control has one.
constexpr bool everyControlIdentifiedOnce()
{
    int seen[idCount] = {};
    for (const Control& c : controls)
        if (c.id < firstId || c.id >= idsEnd || seen[c.id - firstId]++ != 0)
            return false;
    return std::size(controls) == idCount;
}
static_assert(everyControlIdentifiedOnce());

} // namespace orv::layout
