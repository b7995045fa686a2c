// The cause a failed write names, from the errno it left: first the words
// for each cause, then real disks mounted as a desktop mounts a stick (a
// read-only one, a full NTFS and a full FAT one, one pulled out), each
// giving its cause through the atomic writer.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "foundation/AtomicFile.h"
#include "foundation/DiskFailure.h"
#include "testsupport/FuseDisk.h"
#include "testsupport/TempFiles.h"

using Zorlin::CString;
using Zorlin::DiskFailureCause;

namespace {

const char kReadOnly[] = "the disk is read-only";
const char kFull[] = "the disk is full";
const char kGone[] = "its folder is no longer there: the disk may have been removed";

std::string Cause(int error)
{
    return DiskFailureCause(error).GetText();
}

} // namespace

TEST(DiskFailure, EachCauseIsNamedAsSuchAndNeverBlamedOnAnother)
{
    EXPECT_EQ(Cause(EROFS), kReadOnly);
    EXPECT_EQ(Cause(ENOSPC), kFull);
    EXPECT_EQ(Cause(EDQUOT), "this account's share of the disk is used up");
    EXPECT_EQ(Cause(ENOENT), kGone);
    EXPECT_EQ(Cause(ESTALE), kGone);
    // A device that went away, or a FUSE file system whose process ended.
    for (int gone : {ENODEV, ENXIO, ENOTCONN})
        EXPECT_EQ(Cause(gone), "the disk is no longer there: it may have been removed") << gone;
    EXPECT_EQ(Cause(EIO), "the disk did not answer: it may have been removed, or be damaged");
    EXPECT_EQ(Cause(EACCES), "this account may not write there");
    EXPECT_EQ(Cause(EPERM), "this account may not write there");
    // Anything else is told in the system's words, not guessed at.
    EXPECT_EQ(Cause(EMFILE), std::string("the system says: ") + strerror(EMFILE));
    EXPECT_EQ(std::string(Zorlin::DiskFailureSentence(EROFS).GetText()), "The disk is read-only.");
}

TEST(DiskFailure, ADiskThatNamesNoCauseIsAskedWhatItIs)
{
    const std::string folder = RookwellTest::MakeTempFolder("cause");
    ASSERT_FALSE(folder.empty());
    // A disk with room that can be written: its own answer stands.
    EXPECT_EQ(Zorlin::DiskFailureAt(CString((folder + "/missing/x").c_str()), EPERM), EPERM);
    EXPECT_EQ(Zorlin::DiskFailureAt(CString(folder.c_str()), EACCES), EACCES);
    RookwellTest::RemoveTree(folder);
}

namespace {

// A disk prepared for one failing write: where the file goes and the
// cause expected.
struct SFailingDisk {
    const char* name;
    std::function<bool(RookwellTest::CFuseDisk&, const std::string& scratch, std::string& target)> prepare;
    const char* cause;
};

const SFailingDisk kFailingDisks[] = {
    {"a stick with its write protection on",
     [](RookwellTest::CFuseDisk& disk, const std::string& scratch, std::string& target) {
         const std::string source = scratch + "/stick";
         if (mkdir(source.c_str(), 0755) != 0 || !disk.MountBind(source, {"-o", "ro"}))
             return false;
         target = disk.GetPath() + "/game.rwg";
         return true;
     },
     kReadOnly},
    {"a full NTFS disk",
     [](RookwellTest::CFuseDisk& disk, const std::string&, std::string& target) {
         if (!disk.MountNtfs(2048) || !disk.Fill())
             return false;
         target = disk.GetPath() + "/game.rwg";
         return true;
     },
     kFull},
    // fusefat answers a full disk with EPERM; the disk itself says it is full.
    {"a full FAT disk",
     [](RookwellTest::CFuseDisk& disk, const std::string&, std::string& target) {
         if (!disk.MountFat(1024, "umask=022") || !disk.Fill())
             return false;
         target = disk.GetPath() + "/game.rwg";
         return true;
     },
     kFull},
    {"a stick pulled out",
     [](RookwellTest::CFuseDisk& disk, const std::string&, std::string& target) {
         if (!disk.MountFat(1024, "umask=022") || mkdir((disk.GetPath() + "/games").c_str(), 0755) != 0)
             return false;
         target = disk.GetPath() + "/games/game.rwg";
         return disk.Pull();
     },
     kGone},
};

} // namespace

TEST(DiskFailure, RealDisksNameTheirCauseThroughTheWriter)
{
    const std::string scratch = RookwellTest::MakeTempFolder("causes");
    ASSERT_FALSE(scratch.empty());
    for (const SFailingDisk& kind : kFailingDisks) {
        SCOPED_TRACE(kind.name);
        RookwellTest::CFuseDisk disk;
        std::string target;
        if (!kind.prepare(disk, scratch, target)) {
            if (!RookwellTest::CanMountFuse())
                GTEST_SKIP() << "no FUSE here: " << disk.GetError();
            ADD_FAILURE() << "not prepared: " << disk.GetError();
            continue;
        }
        const std::string bytes(20000, 'x');
        errno = 0;
        EXPECT_FALSE(Zorlin::WriteFileAtomically(CString(target.c_str()), bytes.data(), bytes.size()));
        EXPECT_EQ(Cause(errno), kind.cause);
        // The writer keeps it for whoever asks after clearing up.
        Zorlin::CAtomicFile file;
        const bool written = file.Open(CString(target.c_str())) && file.Write(bytes.data(), bytes.size()) &&
                             file.Commit();
        EXPECT_FALSE(written);
        EXPECT_EQ(Cause(file.GetError()), kind.cause);
        file.Abort();
        EXPECT_FALSE(RookwellTest::FileExists(target));
    }
    RookwellTest::RemoveTree(scratch);
}
