#pragma once

// Why a file could not be written or a folder made, in the words a message
// gives the user: a read-only, full or vanished disk is named as such, and
// never blamed on another.

#include "foundation/String.h"

namespace Zorlin {

// The cause for the errno a failure left, as a clause ("the disk is
// read-only"): no capital, no full stop.
CString DiskFailureCause(int error);

// The same as a sentence of its own ("The disk is read-only.").
CString DiskFailureSentence(int error);

} // namespace Zorlin
