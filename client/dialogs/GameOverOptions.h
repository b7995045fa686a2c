#pragma once

// Game Over's three options carried out on disk: the PGN kept in "played
// games", the client's saved copy removed, the result counted in the user
// settings. Two files change, user.cfg and the PGN, and a kill may fall
// between any two steps; when the game is both kept and counted, the count
// is written first with a note of the file the game is to be kept in, and
// the note goes once the game is written. The next start settles a note a
// kill left (SettleNotedGameCount), after the sweep has put in place a game
// whose file was whole: a kept game is then a counted game, once, and a
// game that was not kept is not counted.
//
// A game ends more than once when it is taken back past its end and played
// on; it is still one game. Its later end is counted in place of the
// earlier one's result, and its file replaces the earlier one's, so the
// statistics and "played games" hold it once, by the result it ended with
// last. An option left unticked at the later end leaves what the earlier
// end did in that respect. The note then also names what the later end
// replaces: once the new file is in place the earlier file goes; a kill
// before that leaves the earlier end as it stood, count and file.

#include <functional>

#include "foundation/String.h"

class CPlayedGames;
struct SGameRecord;

namespace Zorlin {
class CConfig;
class CDrive;
}

struct SFinishedGame {
    Zorlin::CString pgnName;   // MakePlayedGameName's, without ".pgn"
    Zorlin::CString pgn;
    int result = 0;            // for the user: 1 won, 0 drawn, -1 lost
    Zorlin::CString savedPath; // the client's own saved copy, or empty
};

struct SGameOverChoice {
    bool removeSaved = true;
    bool keepPgn = true;
    bool count = true;
};

struct SGameOverDone {
    bool lost = false;    // the PGN could not be written: error says why
    bool removed = false; // the saved copy was removed
    Zorlin::CString error;
};

// record holds what the game's earlier ends left and is brought up to date.
// saveSettings writes the user settings to disk, false when it could not;
// after a failed save the settings are not written again here (the exit
// writes them, and the user was told once).
SGameOverDone CarryOutGameOver(Zorlin::CDrive& userDrive, Zorlin::CConfig& user, CPlayedGames& played,
                               const SFinishedGame& game, SGameOverChoice choice, SGameRecord& record,
                               const std::function<bool()>& saveSettings);

// The note's keys in the user settings: what the file being written is to
// count for, and what of an earlier end of the game it replaces.
extern const char* const kNotedGameKey;
extern const char* const kReplacedGameKey;

// At start-up, after the sweep: a counted game that a kill kept from
// "played games" is counted no more (an earlier end it was to replace
// counts again), the file of an earlier end whose replacement is in place
// goes, and the notes are cleared. True when the settings changed and want
// saving.
bool SettleNotedGameCount(Zorlin::CDrive& userDrive, Zorlin::CConfig& user);
