// How a step of an operation went. Anything but Ok stops the operation;
// Ending (SAIR, window closed) stops it with nothing else of it run.
#pragma once

#include <string>
#include <utility>

namespace orv {

enum class Step {
    Ok,
    NothingReceived, // a receive found nothing: not a failure by itself
    LineFailed,
    RecordNotStored, // must not be acknowledged
    RecordsLeft,     // the clock holds more records than one read takes
    Ending,
};

// A step's outcome, carrying why it failed, naming the port or the file.
struct Result {
    Step step = Step::Ok;
    std::string why;

    Result(Step step = Step::Ok, std::string why = {}) : step(step), why(std::move(why)) {}
    bool operator==(Step s) const { return step == s; }
};

} // namespace orv
