// The window's caption and the identifiers of its controls, by which the
// window and the programs that inspect it from outside find each control.
#pragma once

namespace form1 {

inline constexpr const wchar_t* caption = L"Sistema RVL - Driver para Fenmar";
inline constexpr const wchar_t* windowClass = L"OrvelleForm1";

enum ControlId : int {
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
};

} // namespace form1
