// The cause a failed write names, from the errno it left: first the words
// for each cause, then real disks mounted as a desktop mounts a stick (a
// read-only one, a full NTFS and a full FAT one, one pulled out), each
// giving its cause through the atomic writer.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "foundation/AtomicFile.h"
#include "foundation/DiskFailure.h"
#include "testsupport/DiskMounts.h"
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
    // A missing name in a folder that is there is a refusal (as in /proc);
    // only a missing folder speaks of a disk that went away.
    EXPECT_EQ(Zorlin::DiskFailureAt(CString((folder + "/x").c_str()), ENOENT), EACCES);
    EXPECT_EQ(Zorlin::DiskFailureAt("/proc/version.pgn", ENOENT), EACCES);
    EXPECT_EQ(Zorlin::DiskFailureAt(CString((folder + "/missing/x").c_str()), ENOENT), ENOENT);
    RookwellTest::RemoveTree(folder);
}

using RookwellTest::CMountedDisk;

TEST(DiskFailure, RealDisksNameTheirCauseThroughTheWriter)
{
    struct SCase {
        const char* name;
        CMountedDisk::EKind kind;
        long imageKiB;
        // Readies the mounted disk; the folder the file goes into.
        std::function<std::string(CMountedDisk&)> prepare;
        const char* cause;
    };
    const SCase cases[] = {
        {"a stick with its write protection on", CMountedDisk::EKind::kReadOnly, 0,
         [](CMountedDisk& disk) { return disk.Path(); }, kReadOnly},
        {"a full NTFS disk", CMountedDisk::EKind::kNtfs, 2048,
         [](CMountedDisk& disk) { return disk.Fill() ? disk.Path() : std::string(); }, kFull},
        // fusefat answers a full disk with EPERM; the disk itself says it is full.
        {"a full FAT disk", CMountedDisk::EKind::kFatOpenToRead, 1024,
         [](CMountedDisk& disk) { return disk.Fill() ? disk.Path() : std::string(); }, kFull},
        {"a stick pulled out", CMountedDisk::EKind::kFatOpenToRead, 1024,
         [](CMountedDisk& disk) {
             const std::string games = disk.Path() + "/games";
             return mkdir(games.c_str(), 0755) == 0 && disk.Pull() ? games : std::string();
         },
         kGone},
    };
    for (const SCase& each : cases) {
        SCOPED_TRACE(each.name);
        CMountedDisk disk(each.kind, each.imageKiB);
        if (!disk.Available()) {
            // An image through a loop device mounts only as root; without FUSE nothing does.
            if (each.kind != CMountedDisk::EKind::kNtfs)
                GTEST_SKIP() << disk.Problem();
            std::printf("Not tried: %s: %s\n", each.name, disk.Problem().c_str());
            continue;
        }
        ASSERT_TRUE(disk.Mounted()) << disk.Problem();
        const std::string folder = each.prepare(disk);
        ASSERT_FALSE(folder.empty());
        const std::string target = folder + "/game.rwg";
        const std::string bytes(20000, 'x');
        errno = 0;
        EXPECT_FALSE(Zorlin::WriteFileAtomically(CString(target.c_str()), bytes.data(), bytes.size()));
        EXPECT_EQ(Cause(errno), each.cause);
        // The writer keeps it for whoever asks after clearing up.
        Zorlin::CAtomicFile file;
        const bool written =
            file.Open(CString(target.c_str())) && file.Write(bytes.data(), bytes.size()) && file.Commit();
        EXPECT_FALSE(written);
        EXPECT_EQ(Cause(file.GetError()), each.cause);
        file.Abort();
        EXPECT_FALSE(RookwellTest::FileExists(target));
    }
}
