#include "foundation/FileModes.h"

#include <cerrno>
#include <string>

#include <sys/stat.h>

namespace Zorlin {

namespace {

const mode_t kPermissionBits = 07777;
// What group and others may do with an entry's contents.
const mode_t kOthersReadWrite = S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

bool StatEntry(const CString& path, int handle, struct stat& info)
{
    return handle >= 0 ? fstat(handle, &info) == 0 : stat(path.GetText(), &info) == 0;
}

std::string FolderOf(const CString& path)
{
    std::string text = path.GetText();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
}

// What the disk shows group and others of the entry that mode withholds,
// and its folder does not show them too.
mode_t OpenBeyondFolder(const CString& path, mode_t shown, mode_t mode)
{
    const mode_t beyond = shown & kOthersReadWrite & ~mode;
    if (beyond == 0)
        return 0;
    struct stat folder;
    if (stat(FolderOf(path).c_str(), &folder) != 0)
        return beyond;
    return beyond & ~folder.st_mode;
}

} // namespace

bool IsModeRefusal(int error)
{
    return error == EPERM || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

bool SetModeAsDiskAllows(const CString& path, mode_t mode, int handle)
{
    mode &= kPermissionBits;
    struct stat info;
    if (!StatEntry(path, handle, info))
        return false;
    // A disk that refuses every change refuses this one too.
    if ((info.st_mode & kPermissionBits) == mode)
        return true;
    const int changed = handle >= 0 ? fchmod(handle, mode) : chmod(path.GetText(), mode);
    const int error = changed == 0 ? 0 : errno;
    if (changed != 0 && !IsModeRefusal(error))
        return false;
    if (!StatEntry(path, handle, info))
        return false;
    if ((info.st_mode & kPermissionBits) == mode || OpenBeyondFolder(path, info.st_mode, mode) == 0)
        return true;
    errno = error != 0 ? error : EPERM;
    return false;
}

} // namespace Zorlin
