// Where kordlink says what went wrong. The protocol decides the words; the
// sink decides where they go: one line each on standard error in the
// program, a list in the tests.
#pragma once

#include "platform.hpp"

#include <string>
#include <string_view>

namespace kord {

class Diagnostics {
public:
    virtual ~Diagnostics() = default;
    // One failure, said once, without the program's name or a newline.
    virtual void report(std::string_view message) = 0;
};

// "kordlink: <message>" on standard error, at once.
class ErrorLines final : public Diagnostics {
public:
    explicit ErrorLines(Console& console) : console_(console) {}
    void report(std::string_view message) override
    {
        console_.printError("kordlink: " + std::string(message) + "\n");
    }

private:
    Console& console_;
};

} // namespace kord
