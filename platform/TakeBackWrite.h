#pragma once

// What an earlier start or an older version made under a umask that let
// others write (000, or 002 with a group others share) is the account's
// own, and is taken back rather than passed over.

#include <vector>

#include "foundation/String.h"

struct STakeBack {
    // One line for the log for each folder whose own mode or whose files'
    // modes changed, and one for a disk that keeps no modes.
    std::vector<Zorlin::CString> lines;
    // The folder (the first one met) whose disk refused or ignored the
    // change; empty when every change took.
    Zorlin::CString keepsNoModes;
    // Entries looked at: 0 when the folder was not walked.
    long looked = 0;
    // Whether every folder below was looked into.
    bool complete = true;
};

// Takes write for group and others from the folder and every folder and
// file of this account's below it; links are not followed, and entries of
// other accounts are left as they are. A change counts as made only when
// the mode shows it afterwards: on a disk that keeps no modes nothing is
// claimed, and nothing more is tried on that disk.
STakeBack TakeBackWrite(const Zorlin::CString& folder);

// The mark a data folder keeps of its take-back.
extern const char* const kTakeBackMarkName;

// The start's take-back of the user's data folder, walked once: what this
// version makes there is never writable by group or others, so after one
// complete walk only the folder's own mode is looked at, and the folder is
// walked again when that shows write for group or others (an older version
// made it again, or it was copied in from elsewhere) or when a later
// version has more to look for. A disk that keeps no modes is named once.
STakeBack TakeBackWriteOnce(const Zorlin::CString& dataFolder);
