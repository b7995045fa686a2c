/*
 * Implements the file object on POSIX descriptors. Open turns mode bits into open flags, chooses
 * permissions for any file it may create, refuses directories, clears the non-blocking flag used
 * while opening and passes on access-pattern advice. Close releases the descriptor and removes the
 * file when delete-on-close was asked for. Read and Write loop over partial transfers and
 * interrupted calls, leaving their byte counts in m_lastRead and m_lastWrite. Seek accepts only
 * targets between zero and the current size.
 */
#include "foundation/Win32File.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zorlin {

mode_t NewFileMode(const CString& path)
{
    const std::string text = path.GetText();
    const size_t slash = text.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
    struct stat info;
    // Withholds the group and other write bits the parent folder lacks, so a 0755 folder gives
    // 0644 and a 0775 folder gives 0664. If the folder cannot be examined, the result is 0666;
    // open still applies the umask.
    const mode_t withheld = stat(folder.c_str(), &info) == 0 ? (S_IWGRP | S_IWOTH) & ~info.st_mode : 0;
    return 0666 & ~withheld;
}

namespace {

int AccessFlags(unsigned mode)
{
    const bool read = (mode & CFile::kModeRead) != 0;
    const bool write = (mode & CFile::kModeWrite) != 0;
    // With neither read nor write set, the file opens read-only.
    if (read && write)
        return O_RDWR;
    return write ? O_WRONLY : O_RDONLY;
}

int CreationFlags(unsigned mode)
{
    // CreateNew wins over Create, which wins over OpenOrCreate; OpenOrCreate together with Append
    // opens existing files only.
    if (mode & CFile::kModeCreateNew)
        return O_CREAT | O_EXCL;
    if (mode & CFile::kModeCreate)
        return O_CREAT | O_TRUNC;
    if ((mode & CFile::kModeOpenOrCreate) && !(mode & CFile::kModeAppend))
        return O_CREAT;
    return 0;
}

int OpenFlags(unsigned mode)
{
    // Non-blocking only while opening, so a FIFO cannot hang us.
    int flags = AccessFlags(mode) | CreationFlags(mode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // Write-through maps to O_DSYNC, so each write waits for its data to reach the device.
    if (mode & CFile::kModeWriteThrough)
        flags |= O_DSYNC;
    return flags;
}

void AdviseAccess(int handle, unsigned mode)
{
    // The advice is only a hint, and its result is not checked.
    if (mode & CFile::kModeSequential)
        posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
    else if (mode & CFile::kModeRandom)
        posix_fadvise(handle, 0, 0, POSIX_FADV_RANDOM);
}

uint64_t NotNegative(int64_t value)
{
    return value < 0 ? 0 : static_cast<uint64_t>(value);
}

} // namespace

CWin32File::CWin32File() : m_handle(-1), m_deleteOnClose(false) {}

CWin32File::CWin32File(const CString& path, unsigned mode) : CWin32File()
{
    Open(path, mode);
}

CWin32File::CWin32File(const char* path, unsigned mode) : CWin32File()
{
    Open(CString(path), mode);
}

CWin32File::~CWin32File()
{
    Close();
}

bool CWin32File::Open(const CString& path, unsigned mode)
{
    Close();
    // m_mode is stored even when the open then fails.
    m_mode = mode;
    // Names built for the other platform use backslashes as separators.
    CString name(path);
    name.Replace('\\', '/');
    if (name.IsEmpty())
        return false;

    const int openFlags = OpenFlags(mode);
    const mode_t made = (openFlags & O_CREAT) ? NewFileMode(name) : 0;
    int handle;
    do
        handle = ::open(name.GetText(), openFlags, made);
    while (handle == -1 && errno == EINTR);
    if (handle == -1)
        return false;

    // A file this open created is a new plain file: nothing to check.
    if (!(mode & kModeCreateNew)) {
        struct stat info;
        // Opening a directory read-only succeeds, so it is refused here; clearing the non-blocking
        // flag afterwards makes reads and writes wait normally.
        if (fstat(handle, &info) != 0 || S_ISDIR(info.st_mode)) {
            ::close(handle);
            return false;
        }
        const int flags = fcntl(handle, F_GETFL);
        if (flags != -1)
            fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
    }
    AdviseAccess(handle, mode);

    m_handle = handle;
    m_deleteOnClose = (mode & kModeDeleteOnClose) != 0;
    m_state = StateFromMode(mode);
    m_name = name;
    // The position moves to the end once, at open. Without O_APPEND, a later Seek also moves where
    // writes land.
    if (mode & kModeAppend)
        lseek(m_handle, 0, SEEK_END);
    return true;
}

void CWin32File::Close()
{
    if (m_handle == -1)
        return;
    ::close(m_handle);
    m_handle = -1;
    // Uses the name kept by Open, once the descriptor is closed.
    if (m_deleteOnClose)
        ::unlink(m_name.GetText());
    m_deleteOnClose = false;
}

bool CWin32File::IsRegular() const
{
    struct stat info;
    return m_handle != -1 && fstat(m_handle, &info) == 0 && S_ISREG(info.st_mode);
}

uint64_t CWin32File::GetSize() const
{
    struct stat info;
    if (m_handle == -1 || fstat(m_handle, &info) != 0)
        return 0;
    // Returns 0 both for an empty file and when the size cannot be read.
    return NotNegative(info.st_size);
}

bool CWin32File::Read(void* buffer, unsigned count)
{
    m_lastRead = 0;
    if (m_handle == -1 || !(m_state & kStateReadable))
        return false;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    while (m_lastRead < count) {
        const ssize_t got = ::read(m_handle, out + m_lastRead, count - m_lastRead);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        m_lastRead += static_cast<uint32_t>(got);
    }
    // True when any byte arrived; end of file or an error ends the loop early.
    return m_lastRead > 0;
}

bool CWin32File::Write(const void* buffer, unsigned count)
{
    m_lastWrite = 0;
    if (m_handle == -1 || !(m_state & kStateWritable) || count == 0)
        return false;
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    while (m_lastWrite < count) {
        const ssize_t put = ::write(m_handle, in + m_lastWrite, count - m_lastWrite);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        m_lastWrite += static_cast<uint32_t>(put);
    }
    // True only when every byte was written; a count of zero counts as failure.
    return m_lastWrite == count;
}

bool CWin32File::Seek(int64_t offset, int origin)
{
    if (m_handle == -1)
        return false;
    int64_t base;
    switch (origin) {
    case kSeekStart:
        base = 0;
        break;
    case kSeekEnd: {
        struct stat info;
        if (fstat(m_handle, &info) != 0)
            return false;
        base = info.st_size;
        break;
    }
    case kSeekCurrent:
        base = lseek(m_handle, 0, SEEK_CUR);
        if (base < 0)
            return false;
        break;
    default:
        return false;
    }
    struct stat info;
    // An offset far out of range must not wrap round.
    if (offset > 0 && base > INT64_MAX - offset)
        return false;
    const int64_t target = base + offset;
    // Targets past the current size are refused: with size 100, kSeekEnd and -10 give 90, while +1
    // fails.
    if (fstat(m_handle, &info) != 0 || target < 0 || target > info.st_size)
        return false;
    return lseek(m_handle, static_cast<off_t>(target), SEEK_SET) == static_cast<off_t>(target);
}

uint64_t CWin32File::GetPosition() const
{
    if (m_handle == -1)
        return 0;
    return NotNegative(lseek(m_handle, 0, SEEK_CUR));
}

void CWin32File::Flush()
{
    // fsync pushes both data and metadata to the device.
    if (m_handle != -1)
        fsync(m_handle);
}

} // namespace Zorlin
