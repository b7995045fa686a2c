/*
 * Copies an older client's user folder and installed package folders from the program folder into
 * the data folder, each as a whole through an atomic folder that is either committed or aborted.
 * CarryOldUserFolder checks its inputs and mends interrupted swaps under users. It returns early
 * when the data folder already has the user or the old folder is not this account's real folder.
 * Otherwise CarryPackages runs before CarryFolder for the user. CTreeCopy walks one tree with
 * lstat: it copies this account's files, folders and links, lists anything else as left out, and
 * stops at the depth and entry bounds. Every step appends escaped lines to one report string,
 * which becomes the result.
 */
#include "client/core/UserFolderCarry.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/core/StartUp.h"
#include "foundation/AtomicFile.h"
#include "foundation/AtomicFolder.h"
#include "foundation/DiskDrive.h"
#include "foundation/FileModes.h"
#include "foundation/NameText.h"

using Zorlin::CString;
using Zorlin::ListNames;

namespace {

// The kinds of package folder an older client installed into.
const char* const kPackageKinds[] = {"boards", "voices", "engines"};

// Bounds of one carry: a user folder is a few hundred files, no deep tree.
const int kMaxDepth = 32;
// Counted over a whole tree, not per folder.
const long kMaxEntries = 200000;

// A carried entry keeps its modes, less write for group and others: a
// folder made under a umask that let them write is the account's alone now.
mode_t CarriedMode(const struct stat& info)
{
    // Keeps the permission and special bits and drops group and other write: 0775 becomes 0755,
    // 0666 becomes 0644.
    const mode_t mode = info.st_mode & 07777 & ~(S_IWGRP | S_IWOTH);
    // A folder always gets full owner access so its contents can be copied in: 0555 becomes 0755.
    return S_ISDIR(info.st_mode) ? mode | S_IRWXU : mode;
}

std::string Join(const std::string& folder, const std::string& name)
{
    // Adds a slash only when needed: ("a/", "b") and ("a", "b") both give "a/b", and ("", "b")
    // gives "b".
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string WithoutTrailingSlash(std::string path)
{
    // A lone "/" is kept as it is.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The path with its spelling on the disk, found ignoring case as the drive finds it.
std::string OnDisk(const std::string& path)
{
    return WithoutTrailingSlash(Zorlin::CDiskDrive::FindOnDisk(CString(path.c_str())).GetText());
}

bool Exists(const std::string& path)
{
    struct stat info;
    // lstat, so a link counts as existing even when what it points to is gone.
    return lstat(path.c_str(), &info) == 0;
}

// A real folder (no link to one) of this account.
bool IsOwnFolder(const std::string& path, bool& foreign)
{
    struct stat info;
    foreign = false;
    // A link to a folder is not taken. foreign stays false for it, so only a real directory of
    // another uid is reported as another account's.
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    foreign = info.st_uid != geteuid();
    return !foreign;
}

bool SameNoCase(const std::string& a, const std::string& b)
{
    return Zorlin::KeysEqualNoCase(CString(a.c_str()), CString(b.c_str()));
}

// One tree's copy into a folder that is not in place yet.
class CTreeCopy {
public:
    CTreeCopy() : m_entries(0), m_files(0) {}

    // Copies what folder from holds into the existing folder to.
    bool Copy(const std::string& from, const std::string& to, int depth)
    {
        // depth is 0 for the tree's root and grows by one for each folder below it.
        if (depth > kMaxDepth) {
            m_problem = "it is nested more than " + std::to_string(kMaxDepth) + " folders deep";
            return false;
        }
        std::vector<std::string> names;
        if (!ListNames(from, names)) {
            m_problem = from + " could not be read";
            return false;
        }
        for (const std::string& name : names) {
            // Failing here leaves the entries copied so far in the new folder, which the caller
            // aborts.
            if (++m_entries > kMaxEntries) {
                m_problem = "it holds more than " + std::to_string(kMaxEntries) + " entries";
                return false;
            }
            // The first entry that fails ends the walk, with its reason in m_problem.
            if (!CopyEntry(Join(from, name), Join(to, name), depth))
                return false;
        }
        return true;
    }

    long GetFiles() const { return m_files; }
    const std::vector<std::string>& GetLeftOut() const { return m_leftOut; }
    const std::string& GetProblem() const { return m_problem; }

private:
    bool CopyEntry(const std::string& source, const std::string& target, int depth)
    {
        struct stat info;
        if (lstat(source.c_str(), &info) != 0) {
            m_problem = source + " could not be read";
            return false;
        }
        // What another account put into the folder is not this user's.
        if (info.st_uid != geteuid()) {
            // Noted in the report's left-out lines without failing the carry.
            m_leftOut.push_back(source + " (another account's)");
            return true;
        }
        if (S_ISDIR(info.st_mode)) {
            // mkdir's mode is cut by the umask and keeps no special bits, so the exact carried
            // mode is set again once the contents are in.
            if (mkdir(target.c_str(), CarriedMode(info) & 0777) != 0 || !Copy(source, target, depth + 1) ||
                !Zorlin::SetModeAsDiskAllows(CString(target.c_str()), CarriedMode(info))) {
                // Keeps the reason from a failure deeper in the tree instead of replacing it.
                if (m_problem.empty())
                    m_problem = target + " could not be made";
                return false;
            }
            return true;
        }
        if (S_ISLNK(info.st_mode)) {
            // One byte more than the size lstat gave. A result that fills the buffer means the
            // link changed in between, and it is treated as a failure.
            std::string destination(size_t(info.st_size) + 1, '\0');
            const ssize_t length = readlink(source.c_str(), &destination[0], destination.size());
            if (length < 0 || size_t(length) >= destination.size() ||
                symlink(destination.substr(0, size_t(length)).c_str(), target.c_str()) != 0) {
                m_problem = target + " could not be made";
                return false;
            }
            return true;
        }
        // Devices, pipes and sockets are not copied.
        if (!S_ISREG(info.st_mode)) {
            m_leftOut.push_back(source + " (no file)");
            return true;
        }
        return CopyFile(source, target, info);
    }

    // The bytes, synced before the tree is renamed into place, with the
    // old file's modes and times.
    bool CopyFile(const std::string& source, const std::string& target, const struct stat& info)
    {
        // O_NOFOLLOW refuses a link put in place after the lstat, and O_NONBLOCK keeps the open
        // from waiting on a pipe put there.
        const int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (in < 0) {
            m_problem = source + " could not be read";
            return false;
        }
        // O_EXCL makes the open fail if the target exists, so nothing already in the new folder is
        // overwritten. The final mode is set later through the open descriptor.
        const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                             (CarriedMode(info) & 0777) | S_IRUSR | S_IWUSR);
        bool copied = out >= 0;
        char buffer[65536];
        while (copied) {
            const ssize_t got = read(in, buffer, sizeof buffer);
            // An interrupted read is tried again. End of file (0) ends the loop with success, and
            // a read error ends it with failure.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                copied = got == 0;
                break;
            }
            // Writes until every byte read is out, since write may take part of them; a write that
            // puts nothing fails the copy.
            for (ssize_t done = 0; copied && done < got;) {
                const ssize_t put = write(out, buffer + done, size_t(got - done));
                if (put < 0 && errno == EINTR)
                    continue;
                copied = put > 0;
                done += put > 0 ? put : 0;
            }
        }
        close(in);
        if (out >= 0) {
            // Access and change times of the source, in the order futimens takes them.
            const struct timespec times[2] = {info.st_atim, info.st_mtim};
            // Mode, times and sync are tried only while the copy has worked so far.
            copied = copied && Zorlin::SetModeAsDiskAllows(CString(target.c_str()), CarriedMode(info), out) &&
                     futimens(out, times) == 0 && fsync(out) == 0;
            // close runs in every case, and its failure also fails the copy.
            copied = close(out) == 0 && copied;
        }
        if (!copied) {
            m_problem = target + " could not be written";
            return false;
        }
        ++m_files;
        return true;
    }

    long m_entries;
    long m_files;
    std::vector<std::string> m_leftOut;
    std::string m_problem;
};

// One line of the report: a name with a line break stays one line.
void AddLine(std::string& report, const std::string& text)
{
    // Escaped so that a name holding a line break or other control text cannot split or forge
    // report lines.
    const CString escaped = Zorlin::EscapeForLog(CString(text.c_str()));
    report.append(escaped.GetText(), size_t(escaped.GetLength()));
    report += '\n';
}

// Why the copy is made, for the log: never a past that did not happen.
const char* CarryReasonText(ECarryReason reason)
{
    return reason == ECarryReason::kReadOnlyDisk
               ? "the program folder's disk is read-only, so what changes is kept here; the old stays there as it was"
               : "an older version kept it in the program folder, where it stays";
}

// Carries the folder from to the place to, which does not exist: whole or
// not at all. The log's lines in report.
bool CarryFolder(const std::string& what, const std::string& from, const std::string& to, ECarryReason reason,
                 std::string& report)
{
    // Only the one folder above to is made. For "/d/users/tess" that is "/d/users".
    const size_t slash = to.rfind('/');
    const std::string parent = to.substr(0, slash);
    if (mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) {
        AddLine(report, "Not carried: " + what + " from " + from + " (" + parent + " could not be made)");
        return false;
    }
    // Open begins the new folder beside to, the copy goes into GetNewFolder, and then Commit puts
    // it in place or Abort removes it.
    Zorlin::CAtomicFolder folder;
    CTreeCopy copy;
    bool carried = folder.Open(CString(to.c_str()));
    if (!carried) {
        AddLine(report, "Not carried: " + what + " from " + from + " (" + to + " could not be begun)");
        return false;
    }
    carried = copy.Copy(from, folder.GetNewFolder().GetText(), 0);
    if (carried) {
        struct stat info;
        // The top folder's mode comes from the source's lstat and is set only after its contents
        // are copied.
        carried = lstat(from.c_str(), &info) == 0 &&
                  Zorlin::SetModeAsDiskAllows(folder.GetNewFolder(), CarriedMode(info)) && folder.Commit();
    }
    if (!carried) {
        // Aborted after every failure past Open, so no partial tree ends up at to.
        folder.Abort();
        AddLine(report, "Not carried: " + what + " from " + from + " (" +
                            (copy.GetProblem().empty() ? to + " could not be put in place" : copy.GetProblem()) + ")");
        return false;
    }
    // The count holds regular files only; folders and links are not counted.
    AddLine(report, "Carried " + what + " from " + from + " to " + to + " (" + std::to_string(copy.GetFiles()) +
                        " files); " + CarryReasonText(reason));
    for (const std::string& left : copy.GetLeftOut())
        AddLine(report, "  left out: " + left);
    return true;
}

bool IsShipped(const std::string& kind, const std::string& name, const std::vector<CString>& shipped)
{
    for (const CString& folder : shipped) {
        // Compared without case: kind "boards" and name "Tournament" match a shipped
        // "boards/tournament".
        if (SameNoCase(folder.GetText(), kind + "/" + name))
            return true;
    }
    return false;
}

// Each board, voice and engine folder of this account's that an older
// client installed into the program folder and the data folder lacks.
void CarryPackages(const std::string& program, const std::string& data, const std::vector<CString>& shipped,
                   ECarryReason reason, std::string& report)
{
    for (const char* kind : kPackageKinds) {
        std::vector<CString> unmended;
        // Swaps left half done in the data folder's kind folder are settled before it is checked
        // for packages.
        Zorlin::MendFolderSwaps(CString(Join(data, kind).c_str()), unmended);
        const std::string from = OnDisk(Join(program, kind));
        std::vector<std::string> names;
        // A program folder without this kind of folder has nothing of it to carry.
        if (!ListNames(from, names))
            continue;
        for (const std::string& name : names) {
            bool foreign = false;
            const std::string source = Join(from, name);
            // Skips hidden names, swap leftovers, shipped packages and anything that is not this
            // account's real folder. Another account's package is not reported, unlike the user
            // folder.
            if (name[0] == '.' || Zorlin::IsFolderSwapName(CString(name.c_str())) || IsShipped(kind, name, shipped) ||
                !IsOwnFolder(source, foreign))
                continue;
            // Present in the data folder under any spelling of case, so it is left as it is.
            if (Exists(OnDisk(Join(Join(data, kind), name))))
                continue;
            const std::string what = std::string(kind) == "boards" ? "the board"
                                     : std::string(kind) == "voices" ? "the voice"
                                                                     : "the engine";
            // The result is not checked: a package that fails does not stop the others, and its
            // line stays in the report.
            CarryFolder(what, source, Join(Join(data, kind), name), reason, report);
        }
    }
}

} // namespace

const std::vector<CString>& ShippedPackageFolders()
{
    // A function-local static, built on the first call and shared by all later ones.
    static const std::vector<CString> shipped = {
#include "ShippedPackages.inc"
    };
    return shipped;
}

CString CarryOldUserFolder(const CString& programFolder, const CString& dataFolder, const CString& userName,
                           const std::vector<CString>& shipped, ECarryReason reason)
{
    const std::string program = WithoutTrailingSlash(programFolder.GetText());
    const std::string data = WithoutTrailingSlash(dataFolder.GetText());
    // Empty result, no carry: an empty folder path, the same folder for both, or a user name
    // IsSafeUserName rejects.
    if (program.empty() || data.empty() || program == data || !IsSafeUserName(userName))
        return CString();
    const std::string name = userName.GetText();
    const std::string users = Join(data, "users");
    // What a carry cut short left beside its place goes first.
    std::vector<CString> unmended;
    // Mended before the check below, so a carry cut short is settled first and its leftovers are
    // not taken for the user's folder.
    Zorlin::MendFolderSwaps(CString(users.c_str()), unmended);
    // The user is already in the data folder, so nothing more is carried, packages included.
    if (Exists(OnDisk(Join(users, name))))
        return CString();
    const std::string old = OnDisk(Join(Join(program, "users"), name));
    bool foreign = false;
    // A missing folder or a link gives an empty result; only a real folder owned by another uid is
    // reported.
    if (!IsOwnFolder(old, foreign)) {
        if (!foreign)
            return CString();
        std::string report;
        AddLine(report, "The folder " + old + " in the program folder is another account's; it is left alone");
        return CString(report.c_str());
    }
    std::string report;
    // Packages go first and the user's folder last. If the user's carry fails, the next start
    // tries again and skips the packages that are already there.
    CarryPackages(program, data, shipped, reason, report);
    CarryFolder("the folder of user " + name, old, Join(users, name), reason, report);
    return CString(report.c_str());
}
