// A data folder an earlier start made under umask 000 (or 002 with a
// shared group): real folders and files of modes others may write, taken
// back to the account; a link out of it and, when the test runs as root,
// what another account put into it are left as they are.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/TakeBackWrite.h"
#include "testsupport/TempFiles.h"

using RookwellTest::ModeOf;

namespace {

// No account on the machine has it.
const unsigned kOtherUid = 4242421;

struct SBase {
    SBase() : path(RookwellTest::MakeTempFolder("take-back")) {}
    ~SBase() { RookwellTest::RemoveTree(path); }
    std::string Folder(const std::string& name, mode_t mode) const
    {
        const std::string folder = path + "/" + name;
        mkdir(folder.c_str(), 0700);
        chmod(folder.c_str(), mode);
        return folder;
    }
    std::string File(const std::string& name, mode_t mode) const
    {
        const std::string file = path + "/" + name;
        std::ofstream(file) << name << "\n";
        chmod(file.c_str(), mode);
        return file;
    }
    std::string path;
};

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
    base.Folder("rookwell/users/Test Player", 02775);
    base.File("rookwell/users/Test Player/user.cfg", 0666);
    base.File("rookwell/users/Test Player/photo.bmp", 0664);
    base.File("rookwell/users/Test Player/kept.pgn", 0640);
    base.Folder("rookwell/logs", 0755);
    base.File("rookwell/logs/console.txt", 0646);
    const std::string outside = base.Folder("outside", 0777);
    ASSERT_EQ(symlink(outside.c_str(), (data + "/link").c_str()), 0);

    EXPECT_EQ(Lines(TakeBackWrite((data + "/").c_str())),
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
    EXPECT_EQ(ModeOf(data), 0755);
    EXPECT_EQ(ModeOf(data + "/users"), 0755);
    EXPECT_EQ(ModeOf(data + "/users/Test Player"), 02755) << "the other bits stay";
    EXPECT_EQ(ModeOf(data + "/users/Test Player/user.cfg"), 0644);
    EXPECT_EQ(ModeOf(data + "/users/Test Player/photo.bmp"), 0644);
    EXPECT_EQ(ModeOf(data + "/users/Test Player/kept.pgn"), 0640);
    EXPECT_EQ(ModeOf(data + "/logs"), 0755);
    EXPECT_EQ(ModeOf(data + "/logs/console.txt"), 0644);
    EXPECT_EQ(ModeOf(outside), 0777) << "a link is not followed";

    EXPECT_TRUE(TakeBackWrite(data.c_str()).empty()) << "nothing is left to take back";
    EXPECT_TRUE(TakeBackWrite((base.path + "/missing").c_str()).empty());
    EXPECT_TRUE(TakeBackWrite("").empty());
}

TEST(TakeBackWrite, WhatAnotherAccountPutThereIsLeftAsItIs)
{
    SBase base;
    ASSERT_FALSE(base.path.empty());
    const std::string data = base.Folder("rookwell", 0755);
    const std::string theirs = base.Folder("rookwell/theirs", 0777);
    const std::string inside = base.Folder("rookwell/theirs/inside", 0777);
    const std::string file = base.File("rookwell/their file", 0666);
    if (geteuid() != 0 || chown(theirs.c_str(), kOtherUid, kOtherUid) != 0 ||
        chown(file.c_str(), kOtherUid, kOtherUid) != 0)
        GTEST_SKIP() << "only root can give a folder to another account";
    EXPECT_TRUE(TakeBackWrite(data.c_str()).empty());
    EXPECT_EQ(ModeOf(theirs), 0777);
    EXPECT_EQ(ModeOf(inside), 0777) << "nothing below another account's folder is taken either";
    EXPECT_EQ(ModeOf(file), 0666);

    // Nor the folder itself when it is not the account's.
    ASSERT_EQ(chmod(data.c_str(), 0777), 0);
    ASSERT_EQ(chown(data.c_str(), kOtherUid, kOtherUid), 0);
    EXPECT_TRUE(TakeBackWrite(data.c_str()).empty());
    EXPECT_EQ(ModeOf(data), 0777);
}
