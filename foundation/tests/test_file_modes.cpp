// Saves on real disks that keep no Unix modes, mounted through FUSE as a
// USB stick, a shared partition or a network folder is: a file replaced
// whole with its own bits or with those asked for, a settings file, a
// program that stays runnable, and a folder swapped, wherever the disk
// refuses a mode change or takes it and changes nothing. A private file is
// not saved where the disk would show it open inside a private folder.

#include "foundation/FileModes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/AtomicFile.h"
#include "foundation/AtomicFolder.h"
#include "foundation/Config.h"
#include "testsupport/DiskMounts.h"
#include "testsupport/TempFiles.h"

using RookwellTest::CMountedDisk;
using RookwellTest::KindName;
using RookwellTest::ListFolder;
using RookwellTest::ReadWholeFile;
using RookwellTest::WriteWholeFile;
using Zorlin::CString;

namespace {

using EKind = CMountedDisk::EKind;

bool Save(const std::string& path, const std::string& bytes, int permissions = -1)
{
    return Zorlin::WriteFileAtomically(CString(path.c_str()), bytes.data(), bytes.size(), permissions);
}

class DiskWithoutModes : public ::testing::TestWithParam<EKind> {
protected:
    void SetUp() override
    {
        m_disk.reset(new CMountedDisk(GetParam()));
        if (!m_disk->Available())
            GTEST_SKIP() << m_disk->Problem();
        ASSERT_TRUE(m_disk->Mounted()) << m_disk->Name() << ": " << m_disk->Problem();
    }
    std::string Path() const { return m_disk->Path(); }

    std::unique_ptr<CMountedDisk> m_disk;
};

} // namespace

TEST_P(DiskWithoutModes, FilesAreReplacedWholeWithTheirBitsOrThoseAskedFor)
{
    const std::string folder = Path() + "/users/Tester";
    ASSERT_EQ(mkdir((Path() + "/users").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string profile = folder + "/user.cfg";
    ASSERT_TRUE(Save(profile, "first")) << "a new file needs no mode change";

    EXPECT_TRUE(Save(profile, "second")) << "an existing file keeps its bits: " << std::strerror(errno);
    EXPECT_EQ(ReadWholeFile(profile), "second");
    EXPECT_TRUE(Save(profile, "third", 0600)) << std::strerror(errno);
    EXPECT_EQ(ReadWholeFile(profile), "third");

    Zorlin::CConfig settings;
    settings.GetValue("profile.name") = "Tester";
    EXPECT_TRUE(settings.WriteDiskFile(CString(profile.c_str()), true));
    EXPECT_NE(ReadWholeFile(profile).find("Tester"), std::string::npos);

    // A program stays runnable where the disk lets anything run.
    const std::string engine = folder + "/engine";
    EXPECT_TRUE(Save(engine, "#!/bin/sh\nexit 0\n", 0755));
    EXPECT_TRUE(Save(engine, "#!/bin/sh\nexit 3\n", 0755)) << std::strerror(errno);
    EXPECT_EQ(access(engine.c_str(), X_OK), 0);
    EXPECT_EQ(system(("'" + engine + "'").c_str()), 3 << 8);

    EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"engine", "user.cfg"})) << "no temporary is left";
}

// fusefat loses what a renamed folder holds: there the folder is written in place.
TEST_P(DiskWithoutModes, AFolderIsSwappedWhole)
{
    const std::string target = Path() + "/boards/tournament";
    WriteWholeFile(target + "/info.cfg", "old info");
    WriteWholeFile(target + "/graphics/board.png", "old board");
    WriteWholeFile(target + "/mine.txt", "the user's");

    Zorlin::CAtomicFolder swap;
    ASSERT_TRUE(swap.Open(CString(target.c_str()))) << std::strerror(errno);
    const std::string fresh = swap.GetNewFolder().GetText();
    ASSERT_TRUE(Save(fresh + "/info.cfg", "new info"));
    ASSERT_TRUE(Save(fresh + "/graphics/board.png", "new board"));
    ASSERT_TRUE(swap.Commit());

    EXPECT_EQ(ReadWholeFile(target + "/info.cfg"), "new info");
    EXPECT_EQ(ReadWholeFile(target + "/graphics/board.png"), "new board");
    EXPECT_EQ(ReadWholeFile(target + "/mine.txt"), "the user's");
    EXPECT_EQ(ListFolder(Path() + "/boards"), std::vector<std::string>{"tournament"});

    // A swap given up leaves the folder as it was, on every disk.
    Zorlin::CAtomicFolder given;
    ASSERT_TRUE(given.Open(CString(target.c_str())));
    given.Abort();
    EXPECT_EQ(ReadWholeFile(target + "/info.cfg"), "new info");
    EXPECT_EQ(ReadWholeFile(target + "/mine.txt"), "the user's");
    EXPECT_EQ(ListFolder(Path() + "/boards"), std::vector<std::string>{"tournament"});
}

INSTANTIATE_TEST_SUITE_P(Mounts, DiskWithoutModes,
                         ::testing::Values(EKind::kModesRefused, EKind::kModesIgnored, EKind::kOpenToAllRefused,
                                           EKind::kOpenToAll, EKind::kFat, EKind::kExfat, EKind::kNtfs),
                         RookwellTest::SKindParamName());

TEST(DiskModes, APrivateFileIsNotSavedWhereTheDiskWouldShowItOpenInAPrivateFolder)
{
    CMountedDisk disk(EKind::kFilesOpenToAllRefused);
    if (!disk.Available())
        GTEST_SKIP() << disk.Problem();
    ASSERT_TRUE(disk.Mounted()) << disk.Problem();
    const std::string config = disk.Path() + "/config";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    const std::string settings = config + "/Rookwell Lite.conf";

    errno = 0;
    EXPECT_FALSE(Save(settings, "[General]\nuser=Tester\n", 0600));
    EXPECT_EQ(errno, EPERM) << "the cause stays for the message";
    EXPECT_TRUE(ListFolder(config).empty()) << "nothing is left";

    // What the disk already shows open stays as open as it was.
    WriteWholeFile(config + "/open.txt", "old");
    EXPECT_TRUE(Save(config + "/open.txt", "new"));
    EXPECT_EQ(ReadWholeFile(config + "/open.txt"), "new");

    // A disk that keeps modes gives exactly the bits asked for, whatever the umask.
    const std::string local = RookwellTest::MakeTempFolder("modes");
    ASSERT_FALSE(local.empty());
    {
        RookwellTest::CScopedUmask open(0);
        EXPECT_TRUE(Save(local + "/private", "x", 0600));
        EXPECT_TRUE(Save(local + "/private", "y", 0600));
    }
    {
        RookwellTest::CScopedUmask closed(077);
        EXPECT_TRUE(Save(local + "/program", "x", 0755));
    }
    EXPECT_EQ(RookwellTest::ModeOf(local + "/private"), 0600);
    EXPECT_EQ(RookwellTest::ModeOf(local + "/program"), 0755);
    RookwellTest::RemoveTree(local);
}
