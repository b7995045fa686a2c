#include "platform/TakeBackWrite.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using Zorlin::CString;

namespace {

const mode_t kOthersWrite = S_IWGRP | S_IWOTH;
// Deeper than anything the client makes; a deeper tree is left below it.
const int kMaxDepth = 32;

CString Line(const std::string& what, const char* could)
{
    return CString(("Write for group and others is taken back from " + what + ": other accounts could change " +
                    could + ".")
                       .c_str());
}

// The folder's files taken back; its folders' names in folders, sorted.
int TakeBackFiles(int folder, std::vector<std::string>& folders)
{
    const int listed = dup(folder);
    DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!listing) {
        if (listed >= 0)
            close(listed);
        return 0;
    }
    int files = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        struct stat info;
        if (name == "." || name == ".." || fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            info.st_uid != getuid())
            continue;
        if (S_ISDIR(info.st_mode))
            folders.push_back(name);
        else if (S_ISREG(info.st_mode) && (info.st_mode & kOthersWrite) &&
                 fchmodat(folder, name.c_str(), info.st_mode & 07777 & ~kOthersWrite, 0) == 0)
            ++files;
    }
    closedir(listing);
    std::sort(folders.begin(), folders.end());
    return files;
}

// The folder first, so that no other account changes what lies in it meanwhile.
void TakeBackFolder(int folder, const std::string& path, int depth, std::vector<CString>& lines)
{
    struct stat info;
    if (fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return;
    if ((info.st_mode & kOthersWrite) && fchmod(folder, info.st_mode & 07777 & ~kOthersWrite) == 0)
        lines.push_back(Line(path, "it"));
    if (depth >= kMaxDepth)
        return;
    std::vector<std::string> folders;
    const int files = TakeBackFiles(folder, folders);
    if (files > 0)
        lines.push_back(Line(std::to_string(files) + (files == 1 ? " file in " : " files in ") + path, "them"));
    for (const std::string& name : folders) {
        const int below = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below < 0)
            continue;
        TakeBackFolder(below, path + "/" + name, depth + 1, lines);
        close(below);
    }
}

} // namespace

std::vector<CString> TakeBackWrite(const CString& folder)
{
    std::vector<CString> lines;
    std::string path = folder.GetText();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const int top = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return lines;
    TakeBackFolder(top, path, 0, lines);
    close(top);
    return lines;
}
