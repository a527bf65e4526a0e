/*
 * Builds a kept file's name from its time and try number: try 2 adds "_02" before ".TXT", and try
 * 12 adds "_12".
 */
#include "kept_records.hpp"

#include <cstdio>

namespace orv {

std::string keptName(const LocalTime& t, int n)
{
    char name[48];
    std::snprintf(name, sizeof name, "FEN4X-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    std::string out = name;
    if (n > 1)
        out += (n < 10 ? "_0" : "_") + std::to_string(n);
    return out + ".TXT";
}

} // namespace orv
