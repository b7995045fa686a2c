/*
 * Mounts a scratch disk of a chosen kind for tests through FUSE tools run as child processes:
 * bindfs over a plain folder, with modes refused, ignored or forced open, or fusefat, exfat-fuse
 * or ntfs-3g over a sparse image file. The constructor makes a temporary folder named after the
 * process id and mounts inside it, after removing the folders of processes that no longer run. A
 * missing tool or device clears m_available and records the reason in m_problem, so a test can
 * skip instead of fail. m_path is set only when the mount point shows a device other than the
 * folder around it.
 */
#include "testsupport/DiskMounts.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <linux/loop.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Spawn.h"
#include "testsupport/TempFiles.h"

namespace RookwellTest {

namespace {

// Room for what a package install asks to be free beside the package;
// the image file is sparse, so it takes little of the real disk.
const off_t kImageBytes = 256 * 1024 * 1024;
// Only stops a tool that hangs.
const int kToolLimitMs = 60000;

// Looks only in these four folders, not in PATH, and returns the first executable found; empty
// when there is none.
std::string FindTool(const std::string& name)
{
    for (const char* folder : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"}) {
        const std::string path = folder + name;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::string();
}

// Opens read-write. On failure, errno is left from open, and the constructor puts it in its
// message.
bool CanOpen(const char* device)
{
    const int fd = open(device, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Device id of a path, or 0 when stat fails. A mount point whose device differs from its parent
// folder has something mounted on it.
dev_t DiskOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_dev : dev_t(0);
}

const char kFolderPrefix[] = "rookwell-disk-";

// What disks of test processes that were killed (a timeout, a closed
// pipe) left behind, mounted or not: unmounted and removed, so none piles up.
void RemoveLeftovers()
{
    std::error_code failed;
    const std::string temp = std::filesystem::temp_directory_path(failed).string();
    // Falls back to /tmp when the temporary folder cannot be found.
    for (const std::string& name : ListFolder(failed ? "/tmp" : temp)) {
        if (name.compare(0, std::strlen(kFolderPrefix), kFolderPrefix) != 0)
            continue;
        // strtol stops at the first non-digit, so only the number after the prefix counts. A
        // folder is skipped unless that pid is positive and kill reports ESRCH; EPERM means the
        // process lives under another user.
        const long pid = std::strtol(name.c_str() + std::strlen(kFolderPrefix), nullptr, 10);
        if (pid <= 0 || kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const std::string base = (failed ? "/tmp" : temp) + "/" + name;
        const std::string point = base + "/mounted";
        // Only when something is still mounted there. A lazy unmount detaches it even while busy,
        // so RemoveTree does not walk into the disk.
        if (DiskOf(point) != 0 && DiskOf(point) != DiskOf(base)) {
            const std::string tool = FindTool("fusermount3");
            Zorlin::SSpawnOptions options;
            options.quiet = true;
            if (!tool.empty())
                Zorlin::RunProgram({Zorlin::CString(tool.c_str()), "-u", "-z", Zorlin::CString(point.c_str())},
                                   options, kToolLimitMs);
        }
        RemoveTree(base);
    }
}

} // namespace

// The pid in the folder name is what RemoveLeftovers of a later run reads.
CMountedDisk::CMountedDisk(EKind kind, long imageKiB) : m_kind(kind), m_imageKiB(imageKiB)
{
    if (!CanOpen("/dev/fuse")) {
        m_available = false;
        m_problem = std::string("no FUSE mount can be made here (/dev/fuse: ") + std::strerror(errno) + ")";
        return;
    }
    RemoveLeftovers();
    m_base = MakeTempFolder(("disk-" + std::to_string(getpid())).c_str());
    if (m_base.empty()) {
        m_problem = "no temporary folder";
        return;
    }
    const std::string point = m_base + "/mounted";
    mkdir(point.c_str(), 0755);
    Mount(point);
}

CMountedDisk::~CMountedDisk()
{
    Unmount();
    RemoveTree(m_base);
}

// The FUSE command and options each kind stands for, used in messages.
const char* CMountedDisk::Name() const
{
    switch (m_kind) {
    case EKind::kModesRefused:
        return "bindfs --chmod-deny";
    case EKind::kModesIgnored:
        return "bindfs --chmod-ignore";
    case EKind::kOpenToAll:
        return "bindfs --perms=a+rwX --chmod-ignore";
    case EKind::kOpenToAllRefused:
        return "bindfs --perms=a+rwX --chmod-deny";
    case EKind::kFilesOpenToAllRefused:
        return "bindfs --perms=gof+rw --chmod-deny";
    case EKind::kFat:
        return "fusefat";
    case EKind::kFatOpenToAll:
        return "fusefat -o umask=000";
    case EKind::kFatOpenToRead:
        return "fusefat -o umask=022";
    case EKind::kReadOnly:
        return "bindfs -o ro";
    case EKind::kExfat:
        return "exfat-fuse";
    case EKind::kNtfs:
        return "ntfs-3g";
    }
    return "?";
}

// Runs the tool by its full path, within the 60 s limit. A missing tool marks the disk
// unavailable; any other failure leaves m_available as it is and records the status and signal, or
// why it did not start.
bool CMountedDisk::Run(const std::string& program, const std::vector<std::string>& arguments)
{
    const std::string path = FindTool(program);
    if (path.empty()) {
        m_available = false;
        m_problem = program + " is not installed (scripts/install-deps installs it)";
        return false;
    }
    std::vector<Zorlin::CString> argv{Zorlin::CString(path.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(Zorlin::CString(argument.c_str()));
    // Quiet: a FUSE daemon that kept the test's output open would hold up
    // whoever reads it.
    Zorlin::SSpawnOptions options;
    options.quiet = true;
    const Zorlin::SProgramEnd end = Zorlin::RunProgram(argv, options, kToolLimitMs);
    if (end.Succeeded())
        return true;
    m_problem = program + (end.started ? " failed (status " + std::to_string(end.exitCode) + ", signal " +
                                             std::to_string(end.signal) + ")"
                                       : " did not start: " + std::string(end.error.GetText()));
    return false;
}

// Loop devices, and the tools that mount a disk image, are root's.
bool CMountedDisk::NeedsRoot()
{
    if (geteuid() == 0)
        return true;
    m_available = false;
    m_problem = std::string(Name()) + " mounts only as root";
    return false;
}

// O_EXCL fails if the image already exists. ftruncate sets the size without writing, so the file
// is sparse: m_imageKiB KiB when positive, else 256 MiB. For example, 1024 gives 1 MiB. The image
// path goes last among the maker's arguments.
bool CMountedDisk::MakeImage(const std::string& image, const std::string& maker, std::vector<std::string> arguments)
{
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool sized = fd >= 0 && ftruncate(fd, m_imageKiB > 0 ? off_t(m_imageKiB) * 1024 : kImageBytes) == 0;
    if (fd >= 0)
        close(fd);
    if (!sized) {
        m_problem = "the image " + image + " could not be made";
        return false;
    }
    arguments.push_back(image);
    return Run(maker, arguments);
}

// The image on a free loop device that frees itself once its last user
// (the FUSE daemon) closes it; the device stays open here until the mount
// holds it.
bool CMountedDisk::AttachLoop(const std::string& image)
{
    const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    const int file = open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (control < 0 || file < 0) {
        // Only a missing loop control marks the disk unavailable; an image that cannot be opened
        // stays a plain failure.
        m_available = control >= 0;
        m_problem = control < 0 ? "no loop devices here" : "the image cannot be opened";
        if (control >= 0)
            close(control);
        if (file >= 0)
            close(file);
        return false;
    }
    int device = -1;
    // Up to 10 tries, since another process may take the free device between LOOP_CTL_GET_FREE and
    // LOOP_SET_FD.
    for (int attempt = 0; attempt < 10 && device < 0; ++attempt) {
        const int number = ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0)
            break;
        const std::string name = "/dev/loop" + std::to_string(number);
        device = open(name.c_str(), O_RDWR | O_CLOEXEC);
        if (device >= 0 && ioctl(device, LOOP_SET_FD, file) != 0) {
            close(device); // taken by another meanwhile
            device = -1;
            continue;
        }
        if (device >= 0) {
            struct loop_info64 info;
            std::memset(&info, 0, sizeof info);
            info.lo_flags = LO_FLAGS_AUTOCLEAR;
            ioctl(device, LOOP_SET_STATUS64, &info);
            m_loop = name;
        }
    }
    // The loop device keeps its own hold on the image, so this descriptor can go.
    close(file);
    close(control);
    if (device < 0) {
        m_problem = "no free loop device";
        return false;
    }
    // Kept open until Mount closes it after the mount, so autoclear cannot free the device first.
    m_loopHandle = device;
    return true;
}

// bindfs kinds mount a source folder; the others format an image first. mkfs.vfat -C makes the
// image itself, counting 1 KiB blocks, so any old image is removed first.
void CMountedDisk::Mount(const std::string& point)
{
    const std::string source = m_base + "/source";
    const std::string image = m_base + "/disk.img";
    const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
    bool mounted = false;
    switch (m_kind) {
    case EKind::kModesRefused:
    case EKind::kModesIgnored:
    case EKind::kOpenToAll:
    case EKind::kOpenToAllRefused:
    case EKind::kFilesOpenToAllRefused:
    case EKind::kReadOnly: {
        mkdir(source.c_str(), 0755);
        std::vector<std::string> options;
        if (m_kind == EKind::kReadOnly) {
            mounted = Run("bindfs", {"-o", "ro", source, point});
            break;
        }
        if (m_kind == EKind::kOpenToAll || m_kind == EKind::kOpenToAllRefused)
            options.push_back("--perms=a+rwX");
        if (m_kind == EKind::kFilesOpenToAllRefused)
            options.push_back("--perms=gof+rw");
        options.push_back(m_kind == EKind::kModesIgnored || m_kind == EKind::kOpenToAll ? "--chmod-ignore"
                                                                                           : "--chmod-deny");
        options.push_back(source);
        options.push_back(point);
        mounted = Run("bindfs", options);
        break;
    }
    case EKind::kFat:
    case EKind::kFatOpenToAll:
    case EKind::kFatOpenToRead: {
        unlink(image.c_str());
        std::vector<std::string> options = {"-o", "rw+"};
        if (m_kind != EKind::kFat)
            options.insert(options.end(), {"-o", m_kind == EKind::kFatOpenToAll ? "umask=000" : "umask=022"});
        options.insert(options.end(), {image, point});
        mounted =
            Run("mkfs.vfat", {"-C", image, std::to_string(m_imageKiB > 0 ? m_imageKiB : long(kImageBytes / 1024))}) &&
            Run("fusefat", options);
        break;
    }
    case EKind::kExfat:
        if (!NeedsRoot())
            break;
        mounted = MakeImage(image, "mkfs.exfat", {}) && AttachLoop(image) &&
                  Run("mount.exfat-fuse", {"-o", "uid=" + uid + ",gid=" + gid + ",umask=022", m_loop, point});
        break;
    case EKind::kNtfs:
        if (!NeedsRoot())
            break;
        mounted = MakeImage(image, "mkntfs", {"-F", "-Q", "-q"}) && Run("ntfs-3g", {image, point});
        break;
    }
    // Closed whether or not the mount worked; with autoclear, the device then frees itself once
    // the mount lets go.
    if (m_loopHandle >= 0) {
        close(m_loopHandle);
        m_loopHandle = -1;
    }
    // Kept even on failure, so Unmount and Pull know where to look.
    m_point = point;
    if (!mounted)
        return;
    // The tool reported success, but the point still shows the device of the folder around it.
    if (DiskOf(point) == DiskOf(m_base)) {
        m_problem = std::string(Name()) + " returned, but nothing is mounted on " + point;
        return;
    }
    m_path = point;
}

// For bindfs kinds, the folder under the mount, where a test can see files without the disk
// between; empty for image kinds or when no folder was made.
std::string CMountedDisk::Source() const
{
    switch (m_kind) {
    case EKind::kFat:
    case EKind::kFatOpenToAll:
    case EKind::kFatOpenToRead:
    case EKind::kExfat:
    case EKind::kNtfs:
        return std::string();
    default:
        return m_base.empty() ? std::string() : m_base + "/source";
    }
}

bool CMountedDisk::Fill()
{
    if (!Mounted())
        return false;
    const int fd = open((m_path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Big pieces first, then what room a smaller one still finds.
    static const char zeros[65536] = {};
    // Each size is written until a write fails or writes nothing, so room too small for a bigger
    // piece is still taken by a smaller one.
    for (size_t piece : {sizeof zeros, size_t(512), size_t(1)})
        while (write(fd, zeros, piece) > 0) {
        }
    close(fd);
    return true;
}

bool CMountedDisk::Pull()
{
    if (!Mounted())
        return false;
    // Run records its own failure in m_problem, so the earlier reason is put back.
    const std::string saved = m_problem;
    Run("fusermount3", {"-u", "-z", m_point});
    m_problem = saved;
    // Returns false while something is still mounted; otherwise m_path is cleared.
    if (DiskOf(m_point) != DiskOf(m_base))
        return false;
    m_path.clear();
    return true;
}

void CMountedDisk::Unmount()
{
    // A process working in the disk (a client started from it) would hold
    // it, and keep a folder that is gone once the disk goes.
    char here[4096];
    // Moves to / when the working folder is the mount point or lies inside it.
    if (!m_point.empty() && getcwd(here, sizeof here) &&
        (std::string(here) == m_point || std::string(here).compare(0, m_point.size() + 1, m_point + "/") == 0) &&
        chdir("/") != 0) {
    }
    // Nothing to do when no mount was tried or nothing is mounted there.
    if (m_point.empty() || DiskOf(m_point) == DiskOf(m_base))
        return;
    const std::string saved = m_problem;
    // Tries fusermount3, then fusermount, then a lazy unmount as the last resort.
    if (!Run("fusermount3", {"-u", m_point}) && !Run("fusermount", {"-u", m_point}))
        Run("fusermount3", {"-u", "-z", m_point});
    m_problem = saved;
    m_path.clear();
}

// Short names of the kinds, without the k prefix.
std::string KindName(CMountedDisk::EKind kind)
{
    using EKind = CMountedDisk::EKind;
    switch (kind) {
    case EKind::kModesRefused:
        return "ModesRefused";
    case EKind::kModesIgnored:
        return "ModesIgnored";
    case EKind::kOpenToAll:
        return "OpenToAll";
    case EKind::kOpenToAllRefused:
        return "OpenToAllRefused";
    case EKind::kFilesOpenToAllRefused:
        return "FilesOpenToAllRefused";
    case EKind::kFat:
        return "Fat";
    case EKind::kFatOpenToAll:
        return "FatOpenToAll";
    case EKind::kFatOpenToRead:
        return "FatOpenToRead";
    case EKind::kReadOnly:
        return "ReadOnly";
    case EKind::kExfat:
        return "Exfat";
    case EKind::kNtfs:
        return "Ntfs";
    }
    return "Unknown";
}

} // namespace RookwellTest
