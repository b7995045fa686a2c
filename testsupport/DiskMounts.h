#pragma once
// Real file systems that keep no Unix modes, mounted through FUSE for a
// test, as a desktop or an /etc/fstab line mounts a USB stick, a shared
// partition or a network folder.

#include <string>
#include <vector>

namespace RookwellTest {

// One disk on a folder of its own, unmounted (its loop device freed, its
// image removed) when this goes, however the test ends.
class CMountedDisk {
public:
    enum class EKind {
        // A folder of the local disk through bindfs: every mode change
        // fails with EPERM, as FUSE mounts of FAT and many network folders do.
        kModesRefused,
        // The same, every mode change taken and nothing changed.
        kModesIgnored,
        // Everything shown open to all (0777 folders, 0666 files) and every
        // mode change taken and ignored, as on a FAT mount of umask 000.
        kOpenToAll,
        // The same, every mode change refused (EPERM).
        kOpenToAllRefused,
        // Files shown open to all (0666), folders as they are, every mode
        // change refused: a private folder whose files the disk shows open.
        kFilesOpenToAllRefused,
        // A FAT image through fusefat: every mode change fails with ENOSYS.
        kFat,
        // The same at umask 000, as a common guide's fstab line mounts a
        // shared partition: everything 0777.
        kFatOpenToAll,
        // The same at umask 022, as a desktop mounts a stick: folders 0755,
        // files 0644, open to reading by others.
        kFatOpenToRead,
        // A folder of the local disk through bindfs, read-only: a stick with
        // its write protection on, a partition mounted "ro".
        kReadOnly,
        // An exFAT image on a loop device through exfat-fuse at umask 022:
        // everything 0755, mode changes taken and ignored.
        kExfat,
        // An NTFS image through ntfs-3g without its permission mapping:
        // everything 0777, mode changes taken and ignored.
        kNtfs,
    };

    // An image kind is made imageKiB large when given (one to be filled
    // up), else large enough for any package a test installs.
    explicit CMountedDisk(EKind kind, long imageKiB = 0);
    ~CMountedDisk();
    CMountedDisk(const CMountedDisk&) = delete;
    CMountedDisk& operator=(const CMountedDisk&) = delete;

    // False where this machine cannot mount it (no /dev/fuse, no loop
    // devices, the tool not installed): the test is then skipped.
    bool Available() const { return m_available; }
    bool Mounted() const { return !m_path.empty(); }
    // The mounted folder; empty when not mounted.
    const std::string& Path() const { return m_path; }
    // Why it is not mounted.
    const std::string& Problem() const { return m_problem; }
    const char* Name() const;
    // The local folder a bindfs kind shows, to be filled as the disk's
    // content (a read-only disk takes nothing through its mount); empty for
    // an image.
    std::string Source() const;

    // Leaves the disk with no room: one file takes what is free.
    bool Fill();
    // Takes the disk away from under whoever uses it, as a stick pulled
    // out: detached at once, its files gone from their paths.
    bool Pull();

private:
    bool NeedsRoot();
    bool Run(const std::string& program, const std::vector<std::string>& arguments);
    bool MakeImage(const std::string& image, const std::string& maker, std::vector<std::string> arguments);
    bool AttachLoop(const std::string& image);
    void Mount(const std::string& point);
    void Unmount();

    EKind m_kind;
    long m_imageKiB;
    bool m_available = true;
    std::string m_base;
    std::string m_loop;
    int m_loopHandle = -1;
    std::string m_point;
    std::string m_path;
    std::string m_problem;
};

// The kind as a name for a parameterised test.
std::string KindName(CMountedDisk::EKind kind);

// Names a test instantiated over disk kinds after its kind.
struct SKindParamName {
    template <class Info>
    std::string operator()(const Info& info) const
    {
        return KindName(info.param);
    }
};

} // namespace RookwellTest
