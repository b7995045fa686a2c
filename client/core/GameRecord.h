#pragma once

// What the ends of one game have left in the user's records. A game taken
// back past its end and played on is still the same game: its next end
// replaces what the last one counted and kept instead of adding to it, and
// a game taken back and never ended again keeps what it had. The game and
// each Game Over window opened for it share one record, which outlives the
// game while a window still needs it.

#include "foundation/String.h"

struct SGameRecord {
    // Ends announced so far; a Game Over of an earlier one has nothing
    // left to carry out once a later one is announced.
    int ends = 0;
    // The last end stands: not taken back since it was announced.
    bool over = false;
    // The result counted in the statistics: 1 won, 0 drawn, -1 lost.
    bool counted = false;
    int countedResult = 0;
    // The game's file in "played games", empty while none was written.
    Zorlin::CString keptFile;
};
