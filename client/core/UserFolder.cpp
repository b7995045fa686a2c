/*
 * Builds a user's folder tree on a drive one step at a time and stops at the first folder that
 * cannot be made; each step leaves an entry that already exists alone. MakeFolder writes a message
 * naming the place on disk into problem when it fails, and WriteDefaultSettings does the same for
 * user.cfg. The photo copy is best effort and never fails the preparation. The settings write
 * decides the final result.
 */
#include "client/core/UserFolder.h"

#include <cerrno>
#include <sys/stat.h>

#include "foundation/Config.h"
#include "foundation/DiskFailure.h"
#include "foundation/Drive.h"
#include "foundation/File.h"

using Zorlin::CAutoPointer;
using Zorlin::CConfig;
using Zorlin::CDrive;
using Zorlin::CFile;
using Zorlin::CString;
using Zorlin::CURL;

namespace {

bool MakeFolder(CDrive& drive, const CString& path, CString& problem)
{
    // Counts as made only when the call reports success and a directory stands at the path
    // afterwards.
    if (drive.MakeDirectory(CURL(path)) && drive.IsDirectory(CURL(path)))
        return true;
    // errno is read at once, before GetFullPath and the string building can change it.
    const int error = errno;
    // Named by its place on the disk: the drive may lie in the program
    // folder or in the user's data folder.
    CURL where(path);
    drive.GetFullPath(where, "");
    // With no full path from the drive, the drive path loses its leading slash: "/users/Tess" is
    // shown as "users/Tess".
    const CString place = where.IsEmpty() ? path.Mid(1) : CString(where);
    problem = CString("The folder \"") + place + "\" could not be made: " +
              Zorlin::DiskFailureCause(Zorlin::DiskFailureAt(place, error)) + ".";
    return false;
}

void CopyPhoto(CDrive& drive, const CString& target)
{
    if (drive.Exists(CURL(target)))
        return;
    CAutoPointer<CFile> source = drive.OpenFile(CURL("/assets/images/misc/nophoto.bmp"), CFile::kModeRead);
    // A missing or unreadable template leaves the user without a photo and reports nothing.
    if (!source || source->IsNull() || !source->IsOpen())
        return;
    CAutoPointer<CFile> out = drive.OpenFile(CURL(target), CFile::kModeWrite | CFile::kModeCreate);
    if (out && !out->IsNull() && out->IsOpen())
        out->CopyFrom(*source);
}

bool WriteDefaultSettings(CDrive& drive, const CString& target, CString& problem)
{
    if (drive.Exists(CURL(target)))
        return true;
    CConfig defaults;
    CAutoPointer<CFile> source = drive.OpenFile(CURL("/assets/cfg/defaultuser.cfg"), CFile::kModeRead);
    if (source && !source->IsNull() && source->IsOpen())
        defaults.Read(*source);
    // Set even when the template could not be read, so the written user.cfg holds at least this
    // entry.
    defaults.GetValue(".profile.id") = "calculate";
    if (defaults.Write(drive, CURL(target), true))
        return true;
    // Taken before the message is built, which could change errno.
    const int error = errno;
    problem = CString("The settings \"") + target.Mid(1) + "\" could not be written: " +
              Zorlin::DiskFailureCause(error) + ".";
    return false;
}

} // namespace

CString DataFolderProblem(const CString& dataFolder, int error)
{
    struct stat info;
    // A directory that exists means the failure lay in writing to it; otherwise the users folder
    // inside it is named as the one that could not be made.
    if (stat(dataFolder.GetText(), &info) == 0 && S_ISDIR(info.st_mode))
        return CString("The folder \"") + dataFolder + "\" cannot be written: " + Zorlin::DiskFailureCause(error) +
               ".";
    return CString("The folder \"") + dataFolder + "/users\" could not be made: " +
           Zorlin::DiskFailureCause(error) + ".";
}

bool PrepareUserFolderOn(CDrive& drive, const CString& userName, CString& problem)
{
    // Cleared so that a true result leaves problem empty; only failing steps write it.
    problem = "";
    CString folder = CString("/users/") + userName;
    // Made in this order: /users, then the user's folder, then its three subfolders.
    if (!MakeFolder(drive, "/users", problem) || !MakeFolder(drive, folder, problem))
        return false;
    for (const char* sub : {"/active games", "/opponents", "/played games"})
        if (!MakeFolder(drive, folder + sub, problem))
            return false;
    CopyPhoto(drive, folder + "/photo.bmp");
    return WriteDefaultSettings(drive, folder + "/user.cfg", problem);
}
