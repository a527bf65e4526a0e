// How a run of the program ended, as its exit status: the management program
// learns from it whether FEN4X.TXT holds a whole race.
#pragma once

namespace orv {

enum class ExitStatus {
    Complete = 0,             // "Ligação Terminada": this run's read is whole in FEN4X.TXT
    StartArgumentRefused = 2, // also a folder name matching two folders
    LineSetUpFailed = 3,      // port missing or busy, settings refused
    ClockSilentOrLineLost = 4,
    RecordNotStored = 5,
    NakLimitReached = 6,
    OldFilesNotDeleted = 7,
    TooManyRecords = 8,    // records left in the clock after one read's worth
    EndedByTheUser = 9,    // SAIR or the window closed before a read ended, or with no read at all
    NoDisplay = 10,        // no display to show the window on, or the display lost mid-run
    RaceFolderHeld = 11,   // another read holds the race folder: nothing touched
    RecordCut = 12,        // a record was taken while the clock was still sending it
    RaceFileReplaced = 13, // FEN4X.TXT was moved or replaced during the read
};

} // namespace orv
