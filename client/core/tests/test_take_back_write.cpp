// A data folder an earlier start made under umask 000 (or 002 with a
// shared group): real folders and files of modes others may write, taken
// back to the account; a link out of it and, when the test runs as root,
// what another account put into it are left as they are. The start walks
// the data folder once; on real disks that keep no modes (FUSE mounts that
// show everything open, as a FAT partition mounted at umask 000) nothing
// is claimed, and the disk is named once.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/TakeBackWrite.h"
#include "testsupport/DiskMounts.h"
#include "testsupport/TempFiles.h"

using RookwellTest::CMountedDisk;
using RookwellTest::ModeOf;

namespace {

// No account on the machine has it.
const unsigned kOtherUid = 4242421;

// Gives each test its own temporary folder, removed with everything in it when the test ends; each
// test asserts that path is not empty before building anything in it.
struct SBase {
    SBase() : path(RookwellTest::MakeTempFolder("take-back")) {}
    ~SBase() { RookwellTest::RemoveTree(path); }
    std::string Folder(const std::string& name, mode_t mode) const
    {
        const std::string folder = path + "/" + name;
        mkdir(folder.c_str(), 0700);
        // The mode given to mkdir is masked by the process umask, so chmod afterwards sets exactly
        // the bits the test asks for, including the setgid bit of 02775.
        chmod(folder.c_str(), mode);
        return folder;
    }
    std::string File(const std::string& name, mode_t mode) const
    {
        const std::string file = path + "/" + name;
        // Each file holds its own name and a newline, so "outside.txt" later reads back as
        // "outside.txt\n" when nothing has written through to it.
        std::ofstream(file) << name << "\n";
        chmod(file.c_str(), mode);
        return file;
    }
    std::string path;
};

// As an older version under umask 000 left a data folder.
std::string OlderVersionsFolder(const SBase& base)
{
    // Builds four folders (rookwell, users, Test Player, played games) and 21 files (user.cfg and
    // twenty games), 25 entries in all, which is why the walks below expect looked to be at least
    // 25.
    const std::string data = base.Folder("rookwell", 0777);
    base.Folder("rookwell/users", 0777);
    base.Folder("rookwell/users/Test Player", 0777);
    base.File("rookwell/users/Test Player/user.cfg", 0666);
    base.Folder("rookwell/users/Test Player/played games", 0777);
    for (int i = 0; i < 20; ++i)
        base.File("rookwell/users/Test Player/played games/" + std::to_string(i) + ".rwg", 0666);
    return data;
}

// Reads the mark that TakeBackWriteOnce leaves in the data folder, as text.
std::string MarkOf(const std::string& data)
{
    return RookwellTest::ReadWholeFile(data + "/" + kTakeBackMarkName);
}

// Turns the result's CString lines into std::string, so a whole list compares with EXPECT_EQ and
// prints in full on failure.
std::vector<std::string> Lines(const std::vector<Zorlin::CString>& lines)
{
    std::vector<std::string> texts;
    for (const Zorlin::CString& line : lines)
        texts.push_back(line.GetText());
    return texts;
}

} // namespace

TEST(TakeBackWrite, WriteForGroupAndOthersIsTakenFromTheFolderAndAllBelowItAndSaid)
{
    SBase base;
    ASSERT_FALSE(base.path.empty());
    const std::string data = base.Folder("rookwell", 0777);
    base.Folder("rookwell/users", 0777);
    // 02775 sets setgid as well, to check that only the write bits for group and others are
    // cleared.
    base.Folder("rookwell/users/Test Player", 02775);
    base.File("rookwell/users/Test Player/user.cfg", 0666);
    base.File("rookwell/users/Test Player/photo.bmp", 0664);
    // 0640 gives no write to group or others, so it is not counted: "2 files" in Test Player are
    // user.cfg and photo.bmp.
    base.File("rookwell/users/Test Player/kept.pgn", 0640);
    base.Folder("rookwell/logs", 0755);
    // 0646 lets only others write, which is still enough to be taken back.
    base.File("rookwell/logs/console.txt", 0646);
    const std::string outside = base.Folder("outside", 0777);
    // The link points to a folder open to all; it must stay 0777 after the walk.
    ASSERT_EQ(symlink(outside.c_str(), (data + "/link").c_str()), 0);

    // The path is given with a trailing slash, yet the lines name the folder without it. Each
    // folder gets a line of its own, and its files are counted together in a single line.
    EXPECT_EQ(Lines(TakeBackWrite((data + "/").c_str()).lines),
              (std::vector<std::string>{
                  "Write for group and others is taken back from " + data + ": other accounts could change it.",
                  "Write for group and others is taken back from 1 file in " + data +
                      "/logs: other accounts could change them.",
                  "Write for group and others is taken back from " + data +
                      "/users: other accounts could change it.",
                  "Write for group and others is taken back from " + data +
                      "/users/Test Player: other accounts could change it.",
                  "Write for group and others is taken back from 2 files in " + data +
                      "/users/Test Player: other accounts could change them.",
              }));
    // Each mode loses only its 0022 bits: 0777 becomes 0755, 0666 becomes 0644 and 0646 becomes
    // 0644.
    EXPECT_EQ(ModeOf(data), 0755);
    EXPECT_EQ(ModeOf(data + "/users"), 0755);
    EXPECT_EQ(ModeOf(data + "/users/Test Player"), 02755) << "the other bits stay";
    EXPECT_EQ(ModeOf(data + "/users/Test Player/user.cfg"), 0644);
    EXPECT_EQ(ModeOf(data + "/users/Test Player/photo.bmp"), 0644);
    EXPECT_EQ(ModeOf(data + "/users/Test Player/kept.pgn"), 0640);
    EXPECT_EQ(ModeOf(data + "/logs"), 0755);
    EXPECT_EQ(ModeOf(data + "/logs/console.txt"), 0644);
    EXPECT_EQ(ModeOf(outside), 0777) << "a link is not followed";

    // A second walk finds nothing to say. A missing folder and an empty path give no lines either.
    EXPECT_TRUE(TakeBackWrite(data.c_str()).lines.empty()) << "nothing is left to take back";
    EXPECT_TRUE(TakeBackWrite((base.path + "/missing").c_str()).lines.empty());
    EXPECT_TRUE(TakeBackWrite("").lines.empty());
}

TEST(TakeBackWrite, WhatAnotherAccountPutThereIsLeftAsItIs)
{
    SBase base;
    ASSERT_FALSE(base.path.empty());
    const std::string data = base.Folder("rookwell", 0755);
    const std::string theirs = base.Folder("rookwell/theirs", 0777);
    const std::string inside = base.Folder("rookwell/theirs/inside", 0777);
    const std::string file = base.File("rookwell/their file", 0666);
    // Handing folders to another uid needs root, so the test is skipped otherwise. "inside" is
    // still the test's own, but it lies below a folder that is not.
    if (geteuid() != 0 || chown(theirs.c_str(), kOtherUid, kOtherUid) != 0 ||
        chown(file.c_str(), kOtherUid, kOtherUid) != 0)
        GTEST_SKIP() << "only root can give a folder to another account";
    EXPECT_TRUE(TakeBackWrite(data.c_str()).lines.empty());
    EXPECT_EQ(ModeOf(theirs), 0777);
    EXPECT_EQ(ModeOf(inside), 0777) << "nothing below another account's folder is taken either";
    EXPECT_EQ(ModeOf(file), 0666);

    // Nor the folder itself when it is not the account's.
    ASSERT_EQ(chmod(data.c_str(), 0777), 0);
    // The data folder itself, now 0777 and owned by another uid, is left as it is.
    ASSERT_EQ(chown(data.c_str(), kOtherUid, kOtherUid), 0);
    EXPECT_TRUE(TakeBackWrite(data.c_str()).lines.empty());
    EXPECT_EQ(ModeOf(data), 0777);
}

TEST(TakeBackWriteOnce, TheDataFolderIsWalkedOnceAndAgainOnlyWhenItsOwnModeSaysSo)
{
    SBase base;
    ASSERT_FALSE(base.path.empty());
    const std::string data = OlderVersionsFolder(base);

    // The first start walks all 25 entries and says six lines: one for each of the four folders,
    // and one for the files of each of the two folders that hold any.
    const STakeBack first = TakeBackWriteOnce(data.c_str());
    EXPECT_EQ(Lines(first.lines),
              (std::vector<std::string>{
                  "Write for group and others is taken back from " + data + ": other accounts could change it.",
                  "Write for group and others is taken back from " + data +
                      "/users: other accounts could change it.",
                  "Write for group and others is taken back from " + data +
                      "/users/Test Player: other accounts could change it.",
                  "Write for group and others is taken back from 1 file in " + data +
                      "/users/Test Player: other accounts could change them.",
                  "Write for group and others is taken back from " + data +
                      "/users/Test Player/played games: other accounts could change it.",
                  "Write for group and others is taken back from 20 files in " + data +
                      "/users/Test Player/played games: other accounts could change them.",
              }));
    EXPECT_GE(first.looked, 25);
    EXPECT_EQ(ModeOf(data + "/users/Test Player/played games/7.rwg"), 0644);
    EXPECT_FALSE(MarkOf(data).empty()) << "the walk is remembered in the data folder";
    // The mark is written with group and others unable to write it.
    EXPECT_EQ(ModeOf(data + "/" + kTakeBackMarkName), 0644);

    // The mark stops the next start from walking, so looked stays 0.
    const STakeBack second = TakeBackWriteOnce(data.c_str());
    EXPECT_TRUE(second.lines.empty());
    EXPECT_EQ(second.looked, 0) << "the next start does not walk";

    // An older version ran again and made the folder open to others.
    chmod(data.c_str(), 0775);
    base.File("rookwell/users/Test Player/played games/new.rwg", 0664);
    const STakeBack again = TakeBackWriteOnce(data.c_str());
    EXPECT_GE(again.looked, 25);
    EXPECT_EQ(again.lines.size(), 2u);
    EXPECT_EQ(ModeOf(data + "/users/Test Player/played games/new.rwg"), 0644);
    EXPECT_EQ(TakeBackWriteOnce(data.c_str()).looked, 0);

    // A mark of no walk, or of an earlier kind of walk, is walked again.
    RookwellTest::WriteWholeFile(data + "/" + kTakeBackMarkName, "takeback = {\n\twalked = 0\n}\n");
    EXPECT_GE(TakeBackWriteOnce(data.c_str()).looked, 25);
    unlink((data + "/" + kTakeBackMarkName).c_str());
    EXPECT_GE(TakeBackWriteOnce(data.c_str()).looked, 25);
    EXPECT_EQ(TakeBackWriteOnce(data.c_str()).looked, 0);

    // A missing data folder is not created by the call.
    EXPECT_EQ(TakeBackWriteOnce((base.path + "/missing").c_str()).looked, 0);
    EXPECT_FALSE(RookwellTest::FileExists(base.path + "/missing"));

    // A link another account put in place of the mark while the folder was
    // open to it is neither read nor written through.
    const std::string outside = base.File("outside.txt", 0644);
    unlink((data + "/" + kTakeBackMarkName).c_str());
    // The mark is replaced by a link to a file outside, with the folder open to all.
    ASSERT_EQ(symlink(outside.c_str(), (data + "/" + kTakeBackMarkName).c_str()), 0);
    chmod(data.c_str(), 0777);
    // The walk runs again; the outside file keeps its text, and the mark becomes a regular file
    // instead of a link.
    EXPECT_GE(TakeBackWriteOnce(data.c_str()).looked, 25);
    EXPECT_EQ(RookwellTest::ReadWholeFile(outside), "outside.txt\n");
    struct stat mark;
    ASSERT_EQ(lstat((data + "/" + kTakeBackMarkName).c_str(), &mark), 0);
    EXPECT_TRUE(S_ISREG(mark.st_mode));
}

TEST(TakeBackWriteOnce, AFolderOnceOnADiskWithoutModesIsTakenBackWhereModesHold)
{
    // Copied from a FAT partition with its mark: the disk keeps modes now.
    SBase base;
    ASSERT_FALSE(base.path.empty());
    const std::string data = OlderVersionsFolder(base);
    // A mark saying the folder sat on a disk without modes does not stop the walk once modes hold.
    // All six lines are said, and the mark is rewritten with nomodes set to no.
    RookwellTest::WriteWholeFile(data + "/" + kTakeBackMarkName,
                                 "takeback = {\n\twalked = 1\n\tnomodes = yes\n}\n");
    const STakeBack result = TakeBackWriteOnce(data.c_str());
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(std::string(result.lines[0].GetText()),
              "Write for group and others is taken back from " + data + ": other accounts could change it.");
    EXPECT_EQ(result.lines.size(), 6u);
    EXPECT_EQ(ModeOf(data + "/users/Test Player/user.cfg"), 0644);
    EXPECT_NE(MarkOf(data).find("nomodes= no"), std::string::npos) << MarkOf(data);
}

// Runs once for each mount kind that CMountedDisk can set up, and skips those it cannot.
class TakeBackOnADiskWithoutModes : public ::testing::TestWithParam<CMountedDisk::EKind> {};

TEST_P(TakeBackOnADiskWithoutModes, NothingIsClaimedAndTheDiskIsNamedOnce)
{
    CMountedDisk disk(GetParam());
    if (!disk.Available())
        GTEST_SKIP() << disk.Problem();
    ASSERT_TRUE(disk.Mounted()) << disk.Name() << ": " << disk.Problem();
    const std::string data = disk.Path() + "/rookwell";
    RookwellTest::WriteWholeFile(data + "/users/Test Player/user.cfg", "profile = {\n}\n");
    RookwellTest::WriteWholeFile(data + "/users/Test Player/played games/1.rwg", "game");
    // Precondition: the mount shows the folder writable by group or others, though nothing set
    // those bits.
    ASSERT_NE(ModeOf(data) & 0022, 0) << disk.Name() << " shows the folder open to others";

    // Only one line is said, naming the folder, which is also kept in keepsNoModes. At most one
    // entry is looked at before the walk stops.
    const STakeBack first = TakeBackWriteOnce(data.c_str());
    EXPECT_EQ(Lines(first.lines),
              std::vector<std::string>{"Write for group and others cannot be taken back from " + data +
                                       ": its disk keeps no file modes, so its mount decides who may change what is "
                                       "on it."})
        << disk.Name();
    EXPECT_EQ(std::string(first.keepsNoModes.GetText()), data);
    EXPECT_LE(first.looked, 1) << "nothing more is tried on that disk";

    // The second start neither walks nor repeats the line, so the disk is named only once.
    const STakeBack second = TakeBackWriteOnce(data.c_str());
    EXPECT_TRUE(second.lines.empty()) << disk.Name() << ": " << (second.lines.empty() ? "" : second.lines[0].GetText());
    EXPECT_EQ(second.looked, 0) << "the next start does not walk";
}

// SKindParamName gives each instance a readable name for the test output.
INSTANTIATE_TEST_SUITE_P(Mounts, TakeBackOnADiskWithoutModes,
                         ::testing::Values(CMountedDisk::EKind::kOpenToAll, CMountedDisk::EKind::kOpenToAllRefused,
                                           CMountedDisk::EKind::kNtfs),
                         RookwellTest::SKindParamName());
