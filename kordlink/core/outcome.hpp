// How a command ended: the exit code and the verdict that closes its output
// file. Every command returns one up to main.
#pragma once

#include "exit_codes.hpp"

namespace kord {

struct Outcome {
    int code = kOk;
    const char* verdict = ""; // written at the end of the output file

    bool succeeded() const { return code == kOk; }

    static Outcome Done() { return {kOk, ""}; } // the data is in the file
    static Outcome Ok() { return {kOk, "OK"}; } // a verdict file
    static Outcome Error() { return {kExchangeFailed, "Error"}; }
    static Outcome Failed() { return {kExchangeFailed, ""}; } // nothing more written
    static Outcome Refused(int code) { return {code, ""}; }   // the clock refused the command
    static Outcome NotStored() { return {kFileFailed, ""}; }  // the output file stopped taking data
};

} // namespace kord
