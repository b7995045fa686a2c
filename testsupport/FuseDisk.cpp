/*
 * Sets up one throwaway disk per object: a temporary base folder that holds a mount point and, for
 * the image kinds, an image file that a file-system maker formats before a FUSE tool mounts it
 * there. Every external tool runs through RunTool as a child process without a shell. A mount
 * counts as done only when IsMountPoint then sees another device at the point. Unmount and the
 * destructor undo this in order: leave the disk if the process works inside it, unmount with the
 * gentlest tool that works, free any loop device, and only then remove the base folder.
 */
#include "testsupport/FuseDisk.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/TempFiles.h"

namespace RookwellTest {

namespace {

// Runs a tool with its arguments, no shell; its output is dropped, or
// kept in output. True when it ended with status 0.
bool RunTool(const std::vector<std::string>& command, std::string* output = nullptr)
{
    int pipeEnds[2] = {-1, -1};
    if (output && pipe(pipeEnds) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Standard input and error always go to /dev/null, so a tool that asks a question reads
        // end of file at once.
        const int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, 0);
        dup2(output ? pipeEnds[1] : quiet, 1);
        dup2(quiet, 2);
        std::vector<char*> argv;
        for (const std::string& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        // The makers of file systems live in the system's folders, which a
        // test's own PATH may leave out.
        const char* path = getenv("PATH");
        // The system folders are appended, so a tool found earlier in the test's own PATH still
        // wins; an unset PATH starts from /usr/bin:/bin.
        setenv("PATH", (std::string(path ? path : "/usr/bin:/bin") + ":/usr/local/sbin:/usr/sbin:/sbin").c_str(), 1);
        execvp(argv[0], argv.data());
        // Reached only when execvp failed; 127 is the shell's code for a command not found.
        _exit(127);
    }
    if (output) {
        // The parent closes its write end first, so read returns 0 once the tool ends; the loop
        // retries only on EINTR.
        close(pipeEnds[1]);
        char piece[512];
        for (ssize_t n; (n = read(pipeEnds[0], piece, sizeof piece)) != 0;) {
            if (n > 0)
                output->append(piece, size_t(n));
            else if (errno != EINTR)
                break;
        }
        close(pipeEnds[0]);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool IsMountPoint(const std::string& path)
{
    // A mount point lies on another device than its parent folder, so differing st_dev means a
    // mount; a missing path counts as not mounted.
    struct stat here, above;
    return stat(path.c_str(), &here) == 0 && stat((path + "/..").c_str(), &above) == 0 &&
           here.st_dev != above.st_dev;
}

} // namespace

bool CanMountFuse()
{
    const int fd = open("/dev/fuse", O_RDWR);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

CFuseDisk::CFuseDisk()
{
    m_base = MakeTempFolder("disk");
    m_point = m_base + "/mount";
    m_image = m_base + "/image";
    if (!m_base.empty())
        mkdir(m_point.c_str(), 0755);
}

CFuseDisk::~CFuseDisk()
{
    Unmount();
    // Never into a disk that would not go: its files are not ours to remove.
    if (!m_base.empty() && !IsMountPoint(m_point))
        RemoveTree(m_base);
}

bool CFuseDisk::MakeImage(int sizeKiB, const std::vector<std::string>& maker)
{
    const int fd = open(m_image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // ftruncate makes a sparse file that the maker then formats, e.g. 2048 KiB gives 2097152
    // bytes; multiplying as off_t keeps large sizes from overflowing int.
    const bool sized = fd >= 0 && ftruncate(fd, off_t(sizeKiB) * 1024) == 0;
    if (fd >= 0)
        close(fd);
    std::vector<std::string> command = maker;
    command.push_back(m_image);
    if (!sized || !RunTool(command)) {
        m_error = maker[0] + " could not make the image (is it installed?)";
        return false;
    }
    return true;
}

bool CFuseDisk::Mount(const std::vector<std::string>& command, const char* tool)
{
    if (m_base.empty()) {
        m_error = "no temporary folder";
        return false;
    }
    // Success needs both status 0 from the tool and the point actually showing a mount afterwards.
    if (!RunTool(command) || !IsMountPoint(m_point)) {
        m_error = std::string(tool) + " could not mount " + m_point +
                  (CanMountFuse() ? " (is it installed?)" : " (/dev/fuse cannot be opened)");
        return false;
    }
    m_mounted = true;
    return true;
}

bool CFuseDisk::MountFat(int sizeKiB, const std::string& options)
{
    if (!MakeImage(sizeKiB, {"mkfs.vfat"}))
        return false;
    std::vector<std::string> command = {"fusefat", "-o", "rw+"};
    if (!options.empty())
        command.insert(command.end(), {"-o", options});
    command.insert(command.end(), {m_image, m_point});
    return Mount(command, "fusefat");
}

bool CFuseDisk::MountNtfs(int sizeKiB, const std::string& options)
{
    if (!MakeImage(sizeKiB, {"mkfs.ntfs", "-F", "-q"}))
        return false;
    std::vector<std::string> command = {"ntfs-3g"};
    if (!options.empty())
        command.insert(command.end(), {"-o", options});
    command.insert(command.end(), {m_image, m_point});
    return Mount(command, "ntfs-3g");
}

bool CFuseDisk::MountExfat(int sizeKiB, const std::string& options)
{
    if (!MakeImage(sizeKiB, {"mkfs.exfat"}))
        return false;
    std::string loop;
    if (!RunTool({"losetup", "-f", "--show", m_image}, &loop) || loop.empty()) {
        m_error = "no loop device for the image";
        return false;
    }
    // The printed name ends with a newline, e.g. "/dev/loop3\n" becomes "/dev/loop3"; Unmount
    // later detaches the device kept in m_loop.
    while (!loop.empty() && (loop.back() == '\n' || loop.back() == ' '))
        loop.pop_back();
    m_loop = loop;
    std::vector<std::string> command = {"mount.exfat-fuse"};
    if (!options.empty())
        command.insert(command.end(), {"-o", options});
    command.insert(command.end(), {m_loop, m_point});
    return Mount(command, "exfat-fuse");
}

bool CFuseDisk::MountBind(const std::string& source, const std::vector<std::string>& arguments,
                          const std::string& point)
{
    // A given point replaces m_point for every later Fill, Pull and Unmount; the mount folder
    // under m_base then stays unused.
    if (!point.empty())
        m_point = point;
    std::vector<std::string> command = {"bindfs"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.insert(command.end(), {source, m_point});
    return Mount(command, "bindfs");
}

bool CFuseDisk::Fill()
{
    if (!m_mounted)
        return false;
    const int fd = open((m_point + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    static const char zeros[65536] = {};
    // Each piece size is written until a write fails or writes nothing; stepping down from 64 KiB
    // to 512 bytes to 1 byte also takes the remainder too small for a bigger write.
    for (size_t piece : {sizeof zeros, size_t(512), size_t(1)}) {
        while (write(fd, zeros, piece) > 0) {
        }
    }
    close(fd);
    return true;
}

bool CFuseDisk::Pull()
{
    if (!m_mounted)
        return false;
    // -z detaches lazily, so the folder leaves the tree at once even while files in it are open;
    // the first tool that leaves no mount ends the loop.
    for (const char* tool : {"fusermount3", "fusermount"})
        if (RunTool({tool, "-u", "-z", m_point}) && !IsMountPoint(m_point))
            break;
    if (IsMountPoint(m_point))
        RunTool({"umount", "-l", m_point});
    m_mounted = IsMountPoint(m_point);
    return !m_mounted;
}

void CFuseDisk::Unmount()
{
    // A process that works in the disk (a client started from it) would
    // hold it, and keep a folder that is gone once the disk goes.
    char here[4096];
    if (getcwd(here, sizeof here) &&
        (std::string(here) == m_point || std::string(here).compare(0, m_point.size() + 1, m_point + "/") == 0))
        chdir("/");
    // Also checks the point itself, so a mount that the flag does not record is taken away too.
    if (m_mounted || IsMountPoint(m_point)) {
        for (const char* tool : {"fusermount3", "fusermount"})
            if (IsMountPoint(m_point))
                RunTool({tool, "-u", m_point});
        if (IsMountPoint(m_point))
            RunTool({"umount", m_point});
        if (IsMountPoint(m_point))
            Pull();
        // Cleared even when every step failed; the destructor then still sees the mount point and
        // leaves the base folder in place.
        m_mounted = false;
    }
    if (!m_loop.empty()) {
        // Still held by the file system's process, it goes when that ends.
        RunTool({"losetup", "-d", m_loop});
        m_loop.clear();
    }
}

} // namespace RookwellTest
