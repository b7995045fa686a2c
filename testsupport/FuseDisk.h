#pragma once
// Real disks for tests: the file systems of a USB stick or a shared
// partition (FAT, exFAT, NTFS) made in small images and mounted through
// FUSE, or a folder shown by bindfs with forced modes or read-only, as a
// desktop or an fstab line mounts them. Each is taken away again however
// the test ends: unmounted (lazily when something still holds it), its
// loop device freed and its image and folders removed.

#include <string>
#include <vector>

namespace RookwellTest {

// Whether this machine can mount through FUSE at all (/dev/fuse opens).
bool CanMountFuse();

class CFuseDisk {
public:
    CFuseDisk();
    ~CFuseDisk();
    CFuseDisk(const CFuseDisk&) = delete;
    CFuseDisk& operator=(const CFuseDisk&) = delete;

    // A FAT image of sizeKiB through fusefat, with its mount options
    // ("umask=000", "uid=N,gid=N"). fusefat refuses every mode change
    // (ENOSYS) and answers a full disk with EPERM.
    bool MountFat(int sizeKiB, const std::string& options = "");
    // An NTFS image through ntfs-3g without permissions: modes show the
    // mount's, and a mode change passes without changing them.
    bool MountNtfs(int sizeKiB, const std::string& options = "");
    // An exFAT image on a loop device through exfat-fuse (root only): as
    // NTFS, mode changes pass without changing them.
    bool MountExfat(int sizeKiB, const std::string& options = "");
    // The folder source shown by bindfs with these arguments ("-o", "ro";
    // "--perms=a+rwX"; "--chmod-deny"), at point when given (an empty
    // folder of the test's), else at a mount point of its own.
    bool MountBind(const std::string& source, const std::vector<std::string>& arguments,
                   const std::string& point = "");

    // The mount point; empty until mounted.
    const std::string& GetPath() const { return m_mounted ? m_point : m_none; }
    // Why the last mount failed.
    const std::string& GetError() const { return m_error; }

    // Leaves the disk without room: one file takes all that is free.
    bool Fill();
    // Takes the disk away from under whoever uses it, as a stick pulled
    // out: detached at once, its files gone from their paths.
    bool Pull();
    // Unmounts (lazily when busy); the destructor does it too.
    void Unmount();

private:
    bool MakeImage(int sizeKiB, const std::vector<std::string>& maker);
    bool Mount(const std::vector<std::string>& command, const char* tool);

    std::string m_base;
    std::string m_point;
    std::string m_image;
    std::string m_loop;
    std::string m_error;
    std::string m_none;
    bool m_mounted = false;
};

} // namespace RookwellTest
