/*
 * Turns the errno of a failed write into words for the user, and sharpens an errno that names no
 * cause by asking the disk itself. DiskFailureCause gives a clause for a known errno and the
 * system's own text for any other, and DiskFailureSentence builds on it. DiskFailureAt takes the
 * path that failed, and a stat or statvfs of that path's nearest existing folder decides its
 * answer.
 */
#include "foundation/DiskFailure.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace Zorlin {

CString DiskFailureCause(int error)
{
    switch (error) {
    case EROFS:
        return "the disk is read-only";
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "this account's share of the disk is used up";
    // What a disk pulled out, or unmounted while in use, answers.
    case ENOENT:
    case ESTALE:
        return "its folder is no longer there: the disk may have been removed";
    case ENODEV:
    case ENXIO:
    case ENOTCONN:
        return "the disk is no longer there: it may have been removed";
    case EIO:
        return "the disk did not answer: it may have been removed, or be damaged";
    case EACCES:
    case EPERM:
        return "this account may not write there";
    case EFBIG:
        return "the file is larger than the disk can hold in one file";
    case ENOTDIR:
        return "a file stands where a folder belongs on its path";
    case EEXIST:
        return "a file of that name is in its place";
    case 0:
        return "the system gave no cause";
    default:
        return CString("the system says: ") + strerror(error);
    }
}

CString DiskFailureSentence(int error)
{
    CString sentence = DiskFailureCause(error);
    sentence.MakeUpper(0, 0);
    sentence += ".";
    return sentence;
}

int DiskFailureAt(const CString& path, int error)
{
    // A folder that is there refused the name (as /proc does): nothing vanished.
    if (error == ENOENT) {
        std::string folder(path.GetText());
        const size_t slash = folder.rfind('/');
        // The folder above the name: "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives "",
        // which keeps the error.
        folder.resize(slash == std::string::npos ? 0 : slash == 0 ? 1 : slash);
        struct stat info;
        return !folder.empty() && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? EACCES : error;
    }
    if (error != 0 && error != EPERM && error != EIO)
        return error;
    // The nearest folder that is there answers for the disk.
    std::string place(path.GetText());
    struct statvfs disk;
    // Climbs one component at a time: "/media/stick/gone/f" is tried, then "/media/stick/gone",
    // and so on. A place emptied this way asks "/", and when even that fails the errno stands.
    while (statvfs(place.empty() ? "/" : place.c_str(), &disk) != 0) {
        const size_t slash = place.rfind('/');
        if (place.empty() || slash == std::string::npos)
            return error;
        place.resize(slash);
    }
    if (disk.f_flag & ST_RDONLY)
        return EROFS;
    // A file system that reports no blocks at all is never called full.
    if (disk.f_blocks > 0 && disk.f_bavail == 0)
        return ENOSPC;
    return error;
}

} // namespace Zorlin
