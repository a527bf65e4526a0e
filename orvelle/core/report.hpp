// Where a failure, or where the records of an earlier read went, is told as
// it happens, in one line of plain text for the people who support the
// program (the window keeps its own texts).
#pragma once

#include <string_view>

namespace orv {

class Report {
public:
    virtual ~Report() = default;
    virtual void failure(std::string_view text) = 0;
    // Something the caller must know of a run that goes on.
    virtual void notice(std::string_view text) = 0;
};

} // namespace orv
