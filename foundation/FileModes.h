#pragma once

// Mode changes on disks that keep no Unix modes: FAT, exFAT, NTFS without
// its permission mapping, many network folders and the FUSE mounts of
// them. Such a disk refuses a change, or takes it and changes nothing; its
// mount decides what every entry shows. A write whose bytes reached such a
// disk is still a save.

#include <sys/types.h>

#include "foundation/String.h"

namespace Zorlin {

// Whether a mode change failed with this errno because the disk keeps no
// modes (refused it, or has no such call), not because of the entry.
bool IsModeRefusal(int error);

// Gives path (open as handle, unless -1) the permission bits of mode, as
// far as its disk keeps modes. True when it has them afterwards; true too
// when the disk refused or ignored the change and shows the entry giving
// group and others no read or write that mode withholds, beyond what it
// shows them on the folder the entry is in (they may do as much there
// anyway). False with errno set otherwise: another failure, or a disk that
// would leave the entry more open than its folder.
bool SetModeAsDiskAllows(const CString& path, mode_t mode, int handle = -1);

} // namespace Zorlin
