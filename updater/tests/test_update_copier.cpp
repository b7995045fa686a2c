// The update plan and the copier against real archives written by our own
// writer and a real temporary program folder.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/ArchiveDrive.h"
#include "foundation/DiskDrive.h"
#include "foundation/Win32File.h"
#include "support/UpdateFixture.h"
#include "testsupport/DiskMounts.h"
#include "updater/UpdateCopier.h"
#include "updater/UpdatePlan.h"
#include "updater/UpdaterPrompt.h"

// Passed to posix_spawn so the spawned program gets the test's environment.
extern char** environ;

using namespace UpdateTest;
using Zorlin::CArchiveDrive;
using Zorlin::CDiskDrive;
using Zorlin::CFile;
using Zorlin::CString;
using Zorlin::CURL;
using Zorlin::CWin32File;

namespace {

// Opens the package and enters "contents/update".
bool OpenUpdateFolder(CArchiveDrive& archive, const std::string& path)
{
    // Success needs both the open and the change into contents/update, so later member paths such
    // as "big.dat" are relative to that folder.
    auto* host = new CWin32File(path.c_str(), CFile::kModeRead);
    return archive.Open(host, nullptr, true) && archive.ChangeDirectory(CURL("contents/update"));
}

std::vector<std::string> PlanPaths(const CUpdatePlan& plan)
{
    std::vector<std::string> paths;
    // Folders appear as their path alone, files as path=size, so one string compares both order
    // and size.
    for (const auto& item : plan.GetItems())
        paths.push_back(std::string(item.path.GetText()) + (item.folder ? "" : "=" + std::to_string(item.size)));
    return paths;
}

class UpdateCopierTest : public ::testing::Test {
protected:
    std::string Package() const { return m_temp / "package.rwf"; }
    std::string Program() const { return m_temp / "program"; }
    void SetUp() override { ASSERT_EQ(::mkdir(Program().c_str(), 0755), 0); }

    CTempFolder m_temp;
};

TEST_F(UpdateCopierTest, PlanListsFoldersBeforeTheirFilesAndFindsOnlyTheTopUpdater)
{
    ASSERT_TRUE(WritePackage(Package(), {{"contents/update/Updater", ElfImage("new")},
                                         {"contents/update/engines/stub/engine", ElfImage("engine")},
                                         {"contents/update/engines/stub/info.cfg", "name = Stub\n"},
                                         {"contents/update/bin/updater", "not the top one"},
                                         {"contents/other.txt", "outside the update folder"}}));
    CArchiveDrive archive;
    ASSERT_TRUE(OpenUpdateFolder(archive, Package()));
    CUpdatePlan plan;
    ASSERT_TRUE(plan.Build(archive));
    // Each folder comes before the files in it, and files carry their size, e.g. "Updater=10" for
    // the 10 bytes of ElfImage("new"); contents/other.txt lies outside the opened folder.
    EXPECT_EQ(PlanPaths(plan), (std::vector<std::string>{"Updater=10", "engines/", "engines/stub/",
                                                          "engines/stub/engine=13", "engines/stub/info.cfg=12",
                                                          "bin/", "bin/updater=15"}));
    EXPECT_EQ(plan.GetFileCount(), 4);
    // The top-level "Updater" matches "updater" while the nested bin/updater does not; "engine"
    // exists only below engines/, so it is no top file.
    EXPECT_EQ(std::string(plan.FindTopFile("updater").GetText()), "Updater");
    EXPECT_FALSE(plan.HasTopFile("engine"));
    EXPECT_TRUE(plan.Verify(archive));
}

TEST_F(UpdateCopierTest, VerifyRefusesADamagedMemberBeforeAnythingIsWritten)
{
    std::string big;
    // 40000 bytes of a repeating letter pattern give a member large enough to be stored
    // compressed.
    for (int i = 0; i < 40000; ++i)
        big += char('a' + (i * 7) % 26);
    ASSERT_TRUE(WritePackage(Package(), {{"contents/update/big.dat", big}, {"contents/update/small.txt", "x"}}));
    const long dataAt = DataOffset(Package(), "contents/update/big.dat");
    ASSERT_GE(dataAt, 0);
    // The start of its first compressed chunk.
    Spoil(Package(), dataAt + 4, 56);

    CArchiveDrive archive;
    ASSERT_TRUE(OpenUpdateFolder(archive, Package()));
    CUpdatePlan plan;
    ASSERT_TRUE(plan.Build(archive));
    EXPECT_FALSE(plan.Verify(archive));
    // The failure names the damaged member by its path inside the update folder.
    EXPECT_EQ(std::string(plan.GetProblem().GetText()), "big.dat");

    // Even without the check, the copier never puts a short file in place.
    WriteText(Program() + "/big.dat", "old");
    CDiskDrive program(Program().c_str());
    CUpdateCopier copier(archive, program);
    EXPECT_FALSE(copier.CopyFile("big.dat", "big.dat", archive.GetFileSize(CURL("big.dat"))));
    EXPECT_EQ(ReadText(Program() + "/big.dat"), "old");
    // One entry left means the refused copy left no partial or temporary file behind.
    EXPECT_EQ(Snapshot(Program()).size(), 1u);
}

TEST_F(UpdateCopierTest, ModesFollowTheContentAndExistingFilesKeepTheirs)
{
    ASSERT_TRUE(WritePackage(Package(), {{"contents/update/engine", ElfImage("x")},
                                         {"contents/update/run.sh", "#!/bin/sh\necho hi\n"},
                                         {"contents/update/notes.txt", "new notes"},
                                         {"contents/update/secret.cfg", "new secret"},
                                         {"contents/update/empty", ""}}));
    // Exists beforehand with 0600, so the copy must keep that mode while it replaces the content.
    WriteText(Program() + "/secret.cfg", "old secret", 0600);
    CArchiveDrive archive;
    ASSERT_TRUE(OpenUpdateFolder(archive, Package()));
    CUpdatePlan plan;
    ASSERT_TRUE(plan.Build(archive));
    CDiskDrive program(Program().c_str());
    CUpdateCopier copier(archive, program);
    std::vector<CString> failed;
    copier.CopyAll(plan, CString(), failed);
    EXPECT_TRUE(failed.empty());

    // An ELF image and a #! script become runnable, plain text does not, and an empty member is
    // still created.
    EXPECT_EQ(ModeOf(Program() + "/engine"), 0755);
    EXPECT_EQ(ModeOf(Program() + "/run.sh"), 0755);
    EXPECT_EQ(ModeOf(Program() + "/notes.txt") & 0111, 0);
    EXPECT_EQ(ModeOf(Program() + "/secret.cfg"), 0600);
    EXPECT_EQ(ReadText(Program() + "/secret.cfg"), "new secret");
    EXPECT_TRUE(IsThere(Program() + "/empty"));
    EXPECT_EQ(ReadText(Program() + "/engine"), ElfImage("x"));
}

TEST_F(UpdateCopierTest, ARunningProgramIsReplacedWhereWritingIntoItFails)
{
    const std::string target = Program() + "/prog";
    // A copy of sleep, so the target is a real program that the kernel can run.
    WriteText(target, ReadText("/bin/sleep"), 0755);
    std::string path = target;
    std::string seconds = "30";
    char* argv[] = {&path[0], &seconds[0], nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, target.c_str(), nullptr, nullptr, argv, environ), 0);
    // Once it runs, writing into the file itself is refused (text file busy).
    bool busy = false;
    // Up to 500 tries 2 ms apart; ETXTBSY on a write open shows that the kernel has the file
    // running.
    for (int i = 0; i < 500 && !busy; ++i) {
        CWin32File direct(target.c_str(), CFile::kModeWrite | CFile::kModeCreate);
        busy = !direct.IsOpen() && errno == ETXTBSY;
        if (!busy)
            ::usleep(2000);
    }

    ASSERT_TRUE(WritePackage(Package(), {{"contents/update/prog", ElfImage("replacement")}}));
    CArchiveDrive archive;
    ASSERT_TRUE(OpenUpdateFolder(archive, Package()));
    CDiskDrive program(Program().c_str());
    CUpdateCopier copier(archive, program);
    bool copied = copier.CopyFile("prog", "prog", archive.GetFileSize(CURL("prog")));
    // Signal 0 only probes whether the process exists, showing that the replacement did not stop
    // it.
    bool stillRunning = ::kill(pid, 0) == 0;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);

    EXPECT_TRUE(busy);
    EXPECT_TRUE(copied);
    EXPECT_TRUE(stillRunning);
    // The path holds the new content with mode 0755, so the file was replaced rather than written
    // into.
    EXPECT_EQ(ReadText(target), ElfImage("replacement"));
    EXPECT_EQ(ModeOf(target), 0755);
}

// A portable program folder on a USB stick or a network folder, whose disk
// refuses or ignores every mode change.
class UpdateOnADiskWithoutModes : public ::testing::TestWithParam<RookwellTest::CMountedDisk::EKind> {};

TEST_P(UpdateOnADiskWithoutModes, EveryFileIsReplacedAndProgramsStayRunnable)
{
    // The test is skipped where the machine cannot mount this kind, but must be mounted where it
    // can.
    RookwellTest::CMountedDisk disk(GetParam());
    if (!disk.Available())
        GTEST_SKIP() << disk.Problem();
    ASSERT_TRUE(disk.Mounted()) << disk.Name() << ": " << disk.Problem();
    const std::string program = disk.Path() + "/program";
    WriteText(program + "/cfg/app.cfg", "old settings");
    // Written with 0755 although the disk may refuse or ignore modes, which is the case the copier
    // must cope with.
    WriteText(program + "/engines/stub/engine", "#!/bin/sh\nexit 1\n", 0755);
    WriteText(program + "/notes.txt", "old notes");
    CTempFolder temp;
    const std::string package = temp / "update.rwf";
    ASSERT_TRUE(WritePackage(package, {{"contents/update/cfg/app.cfg", "new settings"},
                                       {"contents/update/engines/stub/engine", "#!/bin/sh\nexit 7\n"},
                                       {"contents/update/notes.txt", "new notes"},
                                       {"contents/update/tools/new.sh", "#!/bin/sh\nexit 0\n"}}));

    CArchiveDrive archive;
    ASSERT_TRUE(OpenUpdateFolder(archive, package));
    CUpdatePlan plan;
    ASSERT_TRUE(plan.Build(archive));
    CDiskDrive drive(program.c_str());
    CUpdateCopier copier(archive, drive);
    std::vector<CString> failed;
    copier.CopyAll(plan, CString(), failed);

    EXPECT_TRUE(failed.empty()) << disk.Name() << ": " << (failed.empty() ? "" : failed[0].GetText());
    EXPECT_EQ(ReadText(program + "/cfg/app.cfg"), "new settings");
    EXPECT_EQ(ReadText(program + "/notes.txt"), "new notes");
    // system returns a wait status, so exit code 7 reads as 7 << 8 = 1792; exit 7 instead of the
    // old 1 shows the new script ran.
    EXPECT_EQ(system(("'" + program + "/engines/stub/engine'").c_str()), 7 << 8) << "replaced and runnable";
    // Single quotes make the shell take the path as one word; a file new in the update must also
    // come out runnable.
    EXPECT_EQ(system(("'" + program + "/tools/new.sh'").c_str()), 0) << "made runnable";
}

// Covers a refused mode change (EPERM), fusefat's ENOSYS, and two disks that take a mode change
// and ignore it.
INSTANTIATE_TEST_SUITE_P(Mounts, UpdateOnADiskWithoutModes,
                         ::testing::Values(RookwellTest::CMountedDisk::EKind::kModesRefused,
                                           RookwellTest::CMountedDisk::EKind::kFat,
                                           RookwellTest::CMountedDisk::EKind::kExfat,
                                           RookwellTest::CMountedDisk::EKind::kNtfs),
                         RookwellTest::SKindParamName());

TEST(ConsolePromptTest, AQuestionReadsOneLineAndGoesAheadWithoutInput)
{
    struct SCase {
        const char* input;
        bool ok;
    } cases[] = {{"cancel\n", false}, {"  No \n", false}, {"C\n", false}, {"ok\n", true},
                 {"yes\n", true},     {"\n", true},       {"", true},     {"cancelled\n", true}};
    for (const SCase& c : cases) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // The write end is closed before asking, so the prompt reads end of file after the input,
        // or at once for "".
        ASSERT_EQ(::write(ends[1], c.input, std::strlen(c.input)), ssize_t(std::strlen(c.input)));
        ::close(ends[1]);
        FILE* in = ::fdopen(ends[0], "r");
        char* written = nullptr;
        size_t size = 0;
        FILE* out = ::open_memstream(&written, &size);
        CConsolePrompt prompt(in, out);
        EXPECT_EQ(prompt.AskOkCancel("Go?"), c.ok) << "input: " << c.input;
        // The memory stream's buffer and size are only final after fclose, so it is closed before
        // they are read.
        std::fclose(out);
        // rfind from position 0 checks that the output starts with the question and the choice
        // line.
        EXPECT_EQ(std::string(written, size).rfind("Updater: Go?\n[OK/Cancel] ", 0), 0u);
        std::free(written);
        std::fclose(in);
    }
}

} // namespace
