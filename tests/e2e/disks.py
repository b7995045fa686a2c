"""Throwaway disks for the sessions, as a desktop or an fstab line mounts a
USB stick, a shared partition or a network folder: loop images holding real
file systems (FAT, exFAT, NTFS) mounted through FUSE and owned by an account
through uid= and gid= at a umask, and bindfs over a folder to show forced
modes, to refuse or ignore every mode change, or to make it read-only. A
disk may be remounted read-only, filled to the brim, or pulled out while in
use. Disks.close() unmounts, detaches and removes everything made, whatever
happened before; a keeper process does so when the session is killed.

What each kind does with a mode change, as the sessions rely on:
- fat: fusefat refuses every chmod (ENOSYS) and shows every file with the
  mount's umask;
- exfat: exfat-fuse (over a loop device) ignores every chmod;
- ntfs: ntfs-3g without `permissions` ignores every chmod;
- ntfs-permissions: ntfs-3g keeps Unix modes and owners;
- bindfs folders: `deny` refuses every chmod (EPERM), `ignore` ignores it,
  `open` shows everything writable by all (as a umask 000 mount) and ignores
  chmod, `readonly` is a read-only view.
"""

import os
import shutil
import subprocess
import sys
import tempfile

import harness
from harness import check

TOOLS = {
    "fat": ("mkfs.vfat", "fusefat"),
    "exfat": ("mkfs.exfat", "mount.exfat-fuse", "losetup"),
    "ntfs": ("mkfs.ntfs", "ntfs-3g"),
    "ntfs-permissions": ("mkfs.ntfs", "ntfs-3g"),
    "bindfs": ("bindfs",),
}
BINDFS_MODES = {
    "deny": ["--chmod-deny"],
    "ignore": ["--chmod-ignore"],
    "open": ["--perms=a+rwX", "--chmod-ignore"],
    "readonly": ["-o", "ro"],
}


# Run beside the session in a process of its own: once the session has gone,
# however it went (killed at a test's time limit, say), nothing it mounted stays.
KEEPER = r"""
import os, subprocess, sys
base = os.path.realpath(sys.argv[1])
sys.stdin.buffer.read()
with open("/proc/self/mountinfo") as f:
    points = [line.split()[4].encode().decode("unicode_escape") for line in f]
for point in sorted((p for p in points if p.startswith(base + "/")), key=len, reverse=True):
    subprocess.run(["umount", "-l", point], capture_output=True)
for image in (os.path.join(base, n) for n in os.listdir(base) if n.endswith(".img")):
    for line in subprocess.run(["losetup", "-j", image], capture_output=True, text=True).stdout.splitlines():
        subprocess.run(["losetup", "-d", line.split(":")[0]], capture_output=True)
subprocess.run(["rm", "-rf", "--one-file-system", base], capture_output=True)
"""


def _which(tool):
    return shutil.which(tool) or shutil.which(tool, path="/usr/sbin:/sbin:/usr/bin:/bin")


def unavailable(*kinds):
    """Why disks of these kinds cannot be made on this machine, or None."""
    if os.geteuid() != 0:
        return "only root can mount disks"
    try:
        os.close(os.open("/dev/fuse", os.O_RDWR))
    except OSError as error:
        return f"/dev/fuse cannot be opened ({error.strerror})"
    missing = sorted({tool for kind in kinds for tool in TOOLS[kind] if not _which(tool)})
    if missing:
        return f"{', '.join(missing)} not installed (scripts/install-deps installs them)"
    if "exfat" in kinds and not loop_devices():
        return "no loop device can be had"
    return None


def loop_devices():
    """Whether a loop device can be set up here."""
    if not os.path.exists("/dev/loop-control"):
        return False
    return subprocess.run(["losetup", "-f"], capture_output=True).returncode == 0


def _run(command, what):
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    check(result.returncode == 0, f"{what}: {' '.join(command)}: {result.stderr.strip()}")


def _mounted(path):
    """Whether path is a mount point now (from the mount table, which a dead FUSE daemon does not confuse)."""
    real = os.path.realpath(path)
    with open("/proc/self/mountinfo") as f:
        for line in f:
            point = line.split()[4].encode().decode("unicode_escape")
            if point == real:
                return True
    return False


class Disk:
    """One mounted disk: path is where it is mounted (the folder to use)."""

    def __init__(self, disks, kind, path, image=None, options=(), source=None, mode=None, size_mb=0):
        self.disks = disks
        self.kind = kind
        self.path = path
        self.image = image
        self.loop = None
        self.options = list(options)
        self.source = source
        self.mode = mode
        self.size_mb = size_mb
        self.readonly = False

    def __repr__(self):
        return f"{self.kind} disk at {self.path}"

    def _command(self):
        ro = ["ro"] if self.readonly else []
        if self.kind == "fat":
            # fusefat is read-only unless told rw+; its status lines go to its output.
            options = ([] if self.readonly else ["rw+"]) + ro + self.options + ["allow_other"]
            return ["fusefat", "-o", ",".join(options), self.image, self.path]
        if self.kind == "exfat":
            return ["mount.exfat-fuse", "-o", ",".join(ro + self.options + ["allow_other"]), self.loop, self.path]
        if self.kind in ("ntfs", "ntfs-permissions"):
            return ["ntfs-3g", "-o", ",".join(ro + self.options + ["allow_other"]), self.image, self.path]
        ro = ["-o", "ro"] if self.readonly and self.mode != "readonly" else []
        return ["bindfs", *BINDFS_MODES[self.mode], *ro, self.source, self.path]

    def _released(self):
        """Whether no FUSE daemon of an earlier mount (one pulled out, say) still holds the image."""
        if self.kind == "bindfs":
            return True
        if self.kind == "exfat":
            return not subprocess.run(["losetup", "-j", self.image], capture_output=True, text=True).stdout.strip()
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if any(os.readlink(os.path.join("/proc", pid, "fd", fd)) == self.image
                       for fd in os.listdir(os.path.join("/proc", pid, "fd"))):
                    return False
            except OSError:
                pass
        return True

    def mount(self, readonly=False):
        self.readonly = readonly
        # The image is read afresh once the last daemon has written it and gone.
        harness.wait_until(self._released, 20, f"the last mount of {self.image} to let it go")
        if self.kind == "exfat" and not self.loop:
            result = subprocess.run(["losetup", "-f", "--show", self.image], capture_output=True, text=True)
            check(result.returncode == 0, f"a loop device for {self.image}: {result.stderr.strip()}")
            self.loop = result.stdout.strip()
        _run(self._command(), f"mounting the {self.kind} disk")
        harness.wait_until(lambda: _mounted(self.path), 10, f"the {self.kind} disk to be mounted at {self.path}")
        return self

    def unmount(self, lazy=False):
        """Unmounts the disk; lazy, as when it is pulled out, even while files on it are open."""
        if _mounted(self.path):
            if lazy or subprocess.run(["umount", self.path], capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", self.path], capture_output=True)
            harness.wait_until(lambda: not _mounted(self.path), 10, f"{self.path} to be unmounted")
        if self.loop:
            # A loop the FUSE daemon still holds goes once it lets it go.
            subprocess.run(["losetup", "-d", self.loop], capture_output=True)
            self.loop = None

    def remount(self, readonly):
        """The same disk again, read-only (a write-protected stick, a ro mount) or writable."""
        self.unmount()
        return self.mount(readonly)

    def pull(self):
        """The disk goes while in use, as a stick pulled out: the folder is empty then."""
        self.unmount(lazy=True)

    def fill(self):
        """Fills the disk to the brim: files of ever smaller blocks take what is
        left, until not even a small one can be written."""
        filler = os.path.join(self.path, "filler")
        os.makedirs(filler, exist_ok=True)
        count = 0
        for size in (1 << 20, 65536, 4096, 512):
            while count < 10000:
                count += 1
                written = 0
                try:
                    fd = os.open(os.path.join(filler, str(count)), os.O_WRONLY | os.O_CREAT, 0o644)
                    try:
                        while written < (64 << 20):
                            written += os.write(fd, b"\0" * size)
                    finally:
                        os.close(fd)
                except OSError:
                    pass
                if written == 0:
                    break
        left = os.statvfs(self.path)
        check(left.f_bavail == 0, f"the {self.kind} disk is full: {left.f_bavail} blocks are left")

    def put(self, folder, name, uid, gid):
        """Copies folder onto the disk as name, as a file manager copies it; given to
        uid where the disk keeps owners, its programs runnable. The copy's path."""
        target = os.path.join(self.source or self.path, name)
        for top, folders, files in os.walk(folder):
            here = os.path.join(target, os.path.relpath(top, folder))
            os.makedirs(here, exist_ok=True)
            for path in [here] + [os.path.join(here, n) for n in files]:
                if path != here:
                    shutil.copyfile(os.path.join(top, os.path.basename(path)), path)
                try:
                    os.chown(path, uid, gid)
                    runnable = path == here or os.access(os.path.join(top, os.path.basename(path)), os.X_OK)
                    os.chmod(path, 0o755 if runnable else 0o644)
                except OSError:
                    pass    # a disk that keeps no owners or modes shows its own
        return os.path.join(self.path, name)


class Disks:
    """The disks of one session, made below a folder of its own; close() takes them all away."""

    def __init__(self, base=None):
        self.base = tempfile.mkdtemp(prefix="disks-", dir=base)
        os.chmod(self.base, 0o755)
        self.made = []
        self.keeper = subprocess.Popen([sys.executable, "-c", KEEPER, self.base], stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    def __enter__(self):
        return self

    def __exit__(self, *error):
        self.close()

    def _mountpoint(self, name):
        path = os.path.join(self.base, name)
        os.makedirs(path)
        return path

    def stick(self, kind, name, uid=None, gid=None, umask=None, size_mb=256):
        """A fresh image of kind (fat, exfat, ntfs, ntfs-permissions) mounted at a folder
        named name; owned by uid and gid at umask where the kind takes them (uid and gid
        are an account's, umask a string such as "022"). On ntfs-permissions the disk's
        top folder is given to uid. The disk."""
        image = os.path.join(self.base, name + ".img")
        with open(image, "wb") as f:
            f.truncate(size_mb * 1024 * 1024)
        if kind == "fat":
            _run(["mkfs.vfat", image], "making a FAT file system")
        elif kind == "exfat":
            _run(["mkfs.exfat", image], "making an exFAT file system")
        else:
            _run(["mkfs.ntfs", "-F", "-Q", image], "making an NTFS file system")
        options = []
        if kind == "ntfs-permissions":
            options.append("permissions")
        else:
            options += [f"uid={uid}", f"gid={gid}"] if uid is not None else []
            options += [f"umask={umask}"] if umask is not None else []
        disk = Disk(self, kind, self._mountpoint(name), image=image, options=options, size_mb=size_mb)
        self.made.append(disk)
        disk.mount()
        if kind == "ntfs-permissions" and uid is not None:
            os.chown(disk.path, uid, gid)
        return disk

    def folder(self, mode, name, uid=None, gid=None):
        """A folder shown through bindfs in mode (deny, ignore, open, readonly) at a
        folder named name; what it shows is a plain folder of uid's kept beside it."""
        source = self._mountpoint(name + " (underneath)")
        if uid is not None:
            os.chown(source, uid, gid)
        disk = Disk(self, "bindfs", self._mountpoint(name), source=source, mode=mode)
        self.made.append(disk)
        return disk.mount()

    def close(self):
        for disk in reversed(self.made):
            try:
                disk.unmount()
            except harness.Failure:
                subprocess.run(["umount", "-l", disk.path], capture_output=True)
        self.made = []
        # The keeper takes away whatever is left, and the folder.
        self.keeper.stdin.close()
        self.keeper.wait()
