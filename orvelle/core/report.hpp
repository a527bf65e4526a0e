// Where a failure is told as it happens, in one line of plain text for the
// people who support the program (the window keeps its own texts).
#pragma once

#include <string_view>

namespace orv {

class Report {
public:
    virtual ~Report() = default;
    virtual void failure(std::string_view text) = 0;
};

} // namespace orv
