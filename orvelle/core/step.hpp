// How a step of an operation went. Anything but Ok stops the operation;
// Ending (SAIR, window closed) stops it with nothing else of it run.
#pragma once

namespace orv {

enum class Step {
    Ok,
    NothingReceived, // a receive found nothing: not a failure by itself
    LineFailed,
    RecordNotStored, // must not be acknowledged
    RecordsLeft,     // the clock holds more records than one read takes
    Ending,
};

} // namespace orv
