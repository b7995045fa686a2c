#include "client/dialogs/GameOverOptions.h"

#include <unistd.h>

#include "client/core/GameRecord.h"
#include "client/core/PlayedGameFile.h"
#include "client/core/PlayedGames.h"
#include "client/dialogs/MatchStatistics.h"
#include "foundation/Config.h"
#include "foundation/Drive.h"
#include "foundation/URL.h"

using Zorlin::CConfig;
using Zorlin::CDrive;
using Zorlin::CString;
using Zorlin::CURL;

const char* const kNotedGameKey = ".preferences.matches.noted";
const char* const kReplacedGameKey = ".preferences.matches.replaced";

namespace {

const struct {
    int result;
    const char* word;
} kResultWords[] = {{1, "won"}, {0, "drawn"}, {-1, "lost"}};
// A note of a file whose game this end does not count.
const char kUncounted[] = "none";

struct SNote {
    bool counted = false;
    int result = 0;
    CString file; // may be empty where a note names none
};

// "won 2026-12-10 101500 Ann vs Computer.pgn", "none NAME.pgn", "lost".
CString MakeNote(bool counted, int result, const CString& file)
{
    CString note(kUncounted);
    if (counted)
        for (const auto& entry : kResultWords)
            if (entry.result == (result > 0 ? 1 : result < 0 ? -1 : 0))
                note = entry.word;
    if (!file.IsEmpty())
        note += CString(" ") + file;
    return note;
}

bool ReadNote(const CString& text, SNote& note)
{
    int space = -1;
    const bool named = text.Find(' ', &space, 0);
    if (named && space <= 0)
        return false;
    const CString word = named ? text.Mid(0, space - 1) : text;
    note.file = named ? text.Mid(space + 1) : CString();
    const int n = note.file.GetLength();
    if (named && (n <= 4 || note.file.Mid(n - 4) != ".pgn" || !CURL::IsPlainName(note.file)))
        return false;
    if (word == kUncounted) {
        note.counted = false;
        return true;
    }
    for (const auto& entry : kResultWords)
        if (word == entry.word) {
            note.counted = true;
            note.result = entry.result;
            return true;
        }
    return false;
}

bool IsKept(CDrive& userDrive, const CString& file)
{
    return userDrive.Exists(CURL(CString("/played games/") + file));
}

} // namespace

SGameOverDone CarryOutGameOver(CDrive& userDrive, CConfig& user, CPlayedGames& played, const SFinishedGame& game,
                               SGameOverChoice choice, SGameRecord& record, const std::function<bool()>& saveSettings)
{
    SGameOverDone done;
    const CString file = choice.keepPgn ? FreePlayedGameFile(userDrive, game.pgnName) : CString();
    // An earlier end of the game: its file goes once this one's is written,
    // and its count is replaced by this one's in the same save.
    const CString earlierFile = choice.keepPgn ? record.keptFile : CString();
    const bool recounted = choice.count && record.counted;
    const bool noted = choice.keepPgn && (choice.count || !earlierFile.IsEmpty());
    bool saved = false;
    if (choice.count || noted) {
        if (recounted)
            TakeBackMatchResult(user, record.countedResult);
        if (choice.count)
            RecordMatchResult(user, game.result);
        if (noted) {
            user.GetValue(kNotedGameKey) = MakeNote(choice.count, game.result, file);
            if (recounted || !earlierFile.IsEmpty())
                user.GetValue(kReplacedGameKey) = MakeNote(recounted, record.countedResult, earlierFile);
        }
        saved = saveSettings();
    }
    if (choice.count) {
        record.counted = true;
        record.countedResult = game.result > 0 ? 1 : game.result < 0 ? -1 : 0;
    }
    // The saved copy goes only once the game is kept.
    done.lost = choice.keepPgn && !played.Add(userDrive, file, game.pgn, done.error);
    if (choice.keepPgn && !done.lost) {
        if (!earlierFile.IsEmpty() && earlierFile != file)
            played.Remove(userDrive, earlierFile);
        record.keptFile = file;
    }
    if (choice.removeSaved && !done.lost && !game.savedPath.IsEmpty())
        done.removed = unlink(game.savedPath.GetText()) == 0;
    if (noted) {
        // Emptied rather than removed: a save keeps the keys only on disk.
        user.GetValue(kNotedGameKey) = CString();
        if (!user.GetValueOr(kReplacedGameKey, "").IsEmpty())
            user.GetValue(kReplacedGameKey) = CString();
        if (saved)
            saveSettings();
    }
    return done;
}

bool SettleNotedGameCount(CDrive& userDrive, CConfig& user)
{
    const CString noteText = user.GetValueOr(kNotedGameKey, "");
    const CString replacedText = user.GetValueOr(kReplacedGameKey, "");
    if (noteText.IsEmpty() && replacedText.IsEmpty())
        return false;
    SNote note, replaced;
    const bool replacing = ReadNote(replacedText, replaced);
    if (ReadNote(noteText, note) && !note.file.IsEmpty()) {
        if (IsKept(userDrive, note.file)) {
            // The game is kept: the file of its earlier end goes.
            if (replacing && !replaced.file.IsEmpty() && replaced.file != note.file)
                RemovePlayedGameFile(userDrive, replaced.file);
        } else {
            // Not kept: its earlier end stands as it stood, count and file.
            if (note.counted)
                TakeBackMatchResult(user, note.result);
            if (replacing && replaced.counted)
                RecordMatchResult(user, replaced.result);
        }
    }
    user.GetValue(kNotedGameKey) = CString();
    if (!replacedText.IsEmpty())
        user.GetValue(kReplacedGameKey) = CString();
    return true;
}
