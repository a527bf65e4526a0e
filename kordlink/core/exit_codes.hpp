// Every code kordlink ends with. There is no code 5.
#pragma once

namespace kord {

enum ExitCode : int {
    kOk = 0,
    kUsage = 1,          // word count, CMD length, or a first letter the count does not allow
    kUnknownCommand = 2, // first letter not G/R/S, R not followed by R, or an unknown second letter
    kBadPort = 3,        // COMPORT does not begin with '1' or '2'
    kFileFailed = 4,     // an input or output file failed to open, or the output could not be written
    kExchangeFailed = 6, // "Error" written to the output file
    kAnswerLost = 7,     // answer byte lost to Escape, or 0xFF
    kAnswerG = 8,
    kAnswerOther = 9,
    kAnswerC = 10,
};

// What each code means to a caller, in the words every exit-code table of
// the documents gives it (in any case, quotes aside), each row on one line:
// packaging/tests/exit_codes_documented_test.sh reads them from here.
struct ExitCodeMeaning {
    ExitCode code;
    const char* words;
};
inline constexpr ExitCodeMeaning kExitCodeMeanings[] = {
    {kOk, "ran to its end"},
    {kUsage, "KORDLINK_TIMEOUT is not a positive number"},
    {kUnknownCommand, "unknown command"},
    {kBadPort, "COMPORT"},
    {kFileFailed, "the input or output file"},
    {kExchangeFailed, "the exchange with the clock failed"},
    {kAnswerLost, "lost to Escape"},
    {kAnswerG, "the clock answered G"},
    {kAnswerOther, "the clock answered another byte"},
    {kAnswerC, "the clock answered C"},
};

} // namespace kord
