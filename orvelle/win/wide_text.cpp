/*
 * Each byte becomes the UTF-16 unit of equal value, 0 to 255.
 */
#include "wide_text.hpp"

std::wstring wideFromBytes(const orv::Bytes& bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}
