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

// The errno a failure at path left, made telling where it names no cause
// (EPERM, EIO, none) and the disk says of itself that it is read-only or
// has no room left: some file systems (FAT through FUSE) answer a full
// disk with EPERM. A missing entry in a folder that is there is a refusal,
// not a vanished disk.
int DiskFailureAt(const CString& path, int error);

} // namespace Zorlin
