#pragma once

// What an earlier start or an older version made under a umask that let
// others write (000, or 002 with a group others share) is the account's
// own, and is taken back rather than passed over.

#include <vector>

#include "foundation/String.h"

// Takes write for group and others from the folder and every folder and
// file of this account's below it; links are not followed, and entries of
// other accounts are left as they are. One line for the log for each
// folder whose own mode or whose files' modes changed.
std::vector<Zorlin::CString> TakeBackWrite(const Zorlin::CString& folder);
