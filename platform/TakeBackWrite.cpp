/*
 * Removes write for group and others from a folder tree this account owns, working through open
 * folder descriptors (fchmodat, fstatat, openat with O_NOFOLLOW) so that each entry is judged and
 * changed where it was found and links are never followed. CWalk does the walk, filling an
 * STakeBack with lines for the user, a count of entries looked at and whether anything failed;
 * disks where a mode does not hold, or that are read-only, are recorded by device and skipped
 * afterwards. TakeBackWriteOnce wraps the walk for the data folder, keeping in a mark file there
 * the walk generation reached and whether the user was already told about a disk without modes, so
 * that a full walk runs only when that generation changes.
 */
#include "platform/TakeBackWrite.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "foundation/Config.h"
#include "foundation/FileModes.h"
#include "foundation/Win32File.h"

using Zorlin::CString;

const char* const kTakeBackMarkName = "takeback.cfg";

namespace {

const mode_t kOthersWrite = S_IWGRP | S_IWOTH;
// Deeper than anything the client makes; a deeper tree is left below it.
const int kMaxDepth = 32;
// Raised when the walk learns to look for something more: each data folder
// is then walked once again.
const int kWalkGeneration = 1;

CString Line(const std::string& what, const char* could)
{
    return CString(("Write for group and others is taken back from " + what + ": other accounts could change " +
                    could + ".")
                       .c_str());
}

CString KeepsNoModesLine(const CString& folder)
{
    return CString("Write for group and others cannot be taken back from ") + folder +
           ": its disk keeps no file modes, so its mount decides who may change what is on it.";
}

enum class ETaken {
    kTaken,
    kKeptByDisk, // refused, or taken and nothing changed
    kReadOnly,   // nobody writes there
    kFailed,
};

// Takes write for group and others from the entry name of folder (the
// folder itself when name is null) and looks whether it is gone.
ETaken TakeBack(int folder, const char* name, const struct stat& info)
{
    // Keeps the special and owner bits and strips group and other write, so 0775 becomes 0755 and
    // 0666 becomes 0644.
    const mode_t mode = info.st_mode & 07777 & ~kOthersWrite;
    const int changed = name ? fchmodat(folder, name, mode, 0) : fchmod(folder, mode);
    if (changed != 0 && errno == EROFS)
        return ETaken::kReadOnly;
    if (changed != 0 && !Zorlin::IsModeRefusal(errno))
        return ETaken::kFailed;
    struct stat after;
    // Success is judged by the mode read back, not by the call's result, because a disk without
    // modes may accept the change and keep nothing.
    if ((name ? fstatat(folder, name, &after, AT_SYMLINK_NOFOLLOW) : fstat(folder, &after)) != 0)
        return ETaken::kFailed;
    return (after.st_mode & kOthersWrite) == 0 ? ETaken::kTaken : ETaken::kKeptByDisk;
}

class CWalk {
public:
    explicit CWalk(STakeBack& result) : m_result(result) {}

    // The folder first, so that no other account changes what lies in it meanwhile.
    void Folder(int folder, const std::string& path, int depth)
    {
        struct stat info;
        ++m_result.looked;
        // Only folders of this account are touched; others are counted as looked at and left
        // alone.
        if (fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
            return;
        if (Settled(info.st_dev))
            return;
        if ((info.st_mode & kOthersWrite) && Note(TakeBack(folder, nullptr, info), info.st_dev, path))
            m_result.lines.push_back(Line(path, "it"));
        // Checked again because taking back this folder may just have settled its disk.
        if (depth >= kMaxDepth || Settled(info.st_dev))
            return;
        std::vector<std::string> folders;
        const int files = Files(folder, path, folders);
        if (files > 0)
            m_result.lines.push_back(
                Line(std::to_string(files) + (files == 1 ? " file in " : " files in ") + path, "them"));
        for (const std::string& name : folders) {
            // O_NOFOLLOW makes a name swapped for a link since the listing fail to open, which
            // marks the result incomplete rather than walking elsewhere.
            const int below = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (below < 0) {
                m_result.complete = false;
                continue;
            }
            Folder(below, path + "/" + name, depth + 1);
            close(below);
        }
    }

private:
    // The folder's files taken back; its folders' names in folders, sorted.
    int Files(int folder, const std::string& path, std::vector<std::string>& folders)
    {
        // closedir closes the descriptor fdopendir was given, so the listing works on a copy and
        // the caller keeps folder open; when fdopendir fails, the copy is closed here.
        const int listed = dup(folder);
        DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr;
        if (!listing) {
            if (listed >= 0)
                close(listed);
            m_result.complete = false;
            return 0;
        }
        int files = 0;
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            struct stat info;
            if (name == "." || name == "..")
                continue;
            ++m_result.looked;
            if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != getuid())
                continue;
            // Subfolders are only gathered here and walked after the listing is closed, in sorted
            // order; of the rest, only regular files are changed, never links or devices.
            if (S_ISDIR(info.st_mode))
                folders.push_back(name);
            else if (S_ISREG(info.st_mode) && (info.st_mode & kOthersWrite) && !Settled(info.st_dev) &&
                     Note(TakeBack(folder, name.c_str(), info), info.st_dev, path))
                ++files;
        }
        closedir(listing);
        std::sort(folders.begin(), folders.end());
        return files;
    }

    // True when taken; a disk that keeps no modes, or one nobody writes,
    // is not tried again.
    bool Note(ETaken taken, dev_t disk, const std::string& path)
    {
        switch (taken) {
        case ETaken::kTaken:
            return true;
        case ETaken::kKeptByDisk:
            // The first path on such a disk is kept for the user's line; later ones only add to
            // the settled set.
            if (m_result.keepsNoModes.IsEmpty())
                m_result.keepsNoModes = CString(path.c_str());
            m_settled.insert(disk);
            return false;
        case ETaken::kReadOnly:
            m_settled.insert(disk);
            return false;
        case ETaken::kFailed:
            m_result.complete = false;
            return false;
        }
        return false;
    }

    bool Settled(dev_t disk) const { return m_settled.count(disk) != 0; }

    STakeBack& m_result;
    std::set<dev_t> m_settled;
};

std::string WithoutTrailingSlash(std::string path)
{
    // Keeps a lone "/" and turns "/a//" into "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

struct SMark {
    long generation = 0;
    bool toldNoModes = false;
};

std::string MarkPath(const std::string& folder)
{
    return folder + "/" + kTakeBackMarkName;
}

// A file of this account's, not a link that another account put there
// while the folder was open to it.
bool IsOwnFile(const std::string& path)
{
    struct stat info;
    // lstat judges the entry itself, so a link counts as not being a file of this account.
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == getuid();
}

// A missing, foreign or unreadable mark leaves generation 0, which differs from kWalkGeneration
// and so asks for a walk; text that strtol cannot read also gives 0.
SMark ReadMark(const std::string& folder)
{
    SMark mark;
    if (!IsOwnFile(MarkPath(folder)))
        return mark;
    Zorlin::CWin32File file(CString(MarkPath(folder).c_str()), Zorlin::CFile::kModeRead);
    Zorlin::CConfig config;
    if (!file.IsOpen() || !file.IsRegular() || !config.ReadSmall(file, 4096))
        return mark;
    mark.generation = std::strtol(config.GetValueOr("takeback.walked", "0").GetText(), nullptr, 10);
    mark.toldNoModes = Zorlin::CConfig::IsTrue(config.GetValueOr("takeback.nomodes", ""));
    return mark;
}

void WriteMark(const std::string& folder, const SMark& mark)
{
    Zorlin::CConfig config;
    CString generation;
    generation.AppendFormat("%ld", mark.generation);
    config.GetValue("takeback.walked") = generation;
    config.GetValue("takeback.nomodes") = mark.toldNoModes ? "yes" : "no";
    const std::string path = MarkPath(folder);
    struct stat info;
    // A foreign entry at the mark's path is removed before writing, so the new mark is made in its
    // place.
    if (lstat(path.c_str(), &info) == 0 && !IsOwnFile(path))
        unlink(path.c_str());
    config.WriteDiskFile(CString(path.c_str()), true);
}

} // namespace

STakeBack TakeBackWrite(const CString& folder)
{
    STakeBack result;
    const std::string path = WithoutTrailingSlash(folder.GetText());
    // An empty path or a folder that will not open gives a result with nothing looked at and no
    // lines.
    const int top = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return result;
    CWalk(result).Folder(top, path, 0);
    close(top);
    return result;
}

STakeBack TakeBackWriteOnce(const CString& dataFolder)
{
    STakeBack result;
    const std::string path = WithoutTrailingSlash(dataFolder.GetText());
    const int top = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return result;
    struct stat info;
    struct statvfs disk;
    // On a read-only disk nobody writes, and nothing can be taken back.
    const bool ours = fstat(top, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
                      !(fstatvfs(top, &disk) == 0 && (disk.f_flag & ST_RDONLY));
    if (!ours) {
        close(top);
        return result;
    }
    const SMark old = ReadMark(path);
    SMark mark = old;
    // A data folder with no mark (generation 0) is walked; one marked with the current generation
    // is walked only in the case below.
    bool walk = old.generation != kWalkGeneration;
    if (!walk && (info.st_mode & kOthersWrite)) {
        // Shown so on a disk that keeps no modes, as said before; a folder
        // that takes a mode after all is walked again.
        walk = !old.toldNoModes || TakeBack(top, nullptr, info) == ETaken::kTaken;
        if (walk && old.toldNoModes) {
            result.lines.push_back(Line(path, "it"));
            mark.toldNoModes = false;
        }
    }
    // Closed before TakeBackWrite opens the path again for its own walk.
    close(top);
    if (!walk)
        return result;
    STakeBack walked = TakeBackWrite(CString(path.c_str()));
    result.lines.insert(result.lines.end(), walked.lines.begin(), walked.lines.end());
    result.keepsNoModes = walked.keepsNoModes;
    result.looked = walked.looked;
    result.complete = walked.complete;
    // The line about a disk without modes is shown once, then remembered in the mark across runs.
    if (!walked.keepsNoModes.IsEmpty() && !mark.toldNoModes) {
        result.lines.push_back(KeepsNoModesLine(walked.keepsNoModes));
        mark.toldNoModes = true;
    }
    // The generation is recorded only after a complete walk, so an incomplete one is tried again
    // on the next call.
    if (walked.complete)
        mark.generation = kWalkGeneration;
    // The mark is rewritten only when one of its two values changed.
    if (mark.generation != old.generation || mark.toldNoModes != old.toldNoModes)
        WriteMark(path, mark);
    return result;
}
