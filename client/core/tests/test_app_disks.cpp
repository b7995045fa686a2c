// The real client started from a read-only stick and with its data folder
// on one: the portable program folder on a write-protected stick says where
// the user's changes go and carries the user's folder there, telling the
// log why, never of an older version; an installed client whose data
// folder is read-only names that disk and writes nothing into the program
// folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "client/core/ChessApp.h"
#include "foundation/Config.h"
#include "support/AppHarness.h"
#include "testsupport/DiskMounts.h"

using AppTest::CHarness;
using RookwellTest::CMountedDisk;

namespace {

// XDG_DATA_HOME is value for the life of this.
class CDataHome {
public:
    explicit CDataHome(const std::string& value)
    {
        const char* old = getenv("XDG_DATA_HOME");
        m_had = old != nullptr;
        m_old = old ? old : "";
        setenv("XDG_DATA_HOME", value.c_str(), 1);
    }
    ~CDataHome()
    {
        if (m_had)
            setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

private:
    bool m_had;
    std::string m_old;
};

std::string RealPath(const std::string& path)
{
    char real[4096];
    return realpath(path.c_str(), real) ? std::string(real) : path;
}

} // namespace

TEST(AppDisks, AProgramFolderOnAReadOnlyStickSaysWhereTheChangesGo)
{
    CHarness client;
    ASSERT_TRUE(client.PrepareReturningUser("")) << client.GetError();
    // The portable folder copied onto a stick whose write protection is on.
    CMountedDisk stick(CMountedDisk::EKind::kReadOnly);
    if (!stick.Available())
        GTEST_SKIP() << stick.Problem();
    ASSERT_TRUE(stick.Mounted()) << stick.Problem();
    const std::string copy = "cp -a '" + client.GetFolder() + "/.' '" + stick.Source() + "/'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    const std::string dataHome = client.Path("../data");
    const std::string folder = stick.Path();
    client.UseProgramFolder(folder);
    ASSERT_EQ(mkdir(dataHome.c_str(), 0700), 0);
    CDataHome data(dataHome);
    client.GetPrompt().QueueButton(wxOK);
    if (!client.Start({}))
        GTEST_SKIP() << client.GetError();
    ASSERT_TRUE(client.OnInitResult()) << client.Asked();
    CChessApp* app = client.GetApp();

    const std::string own = RealPath(dataHome) + "/rookwell";
    ASSERT_GE(client.GetPrompt().GetCount(), 1);
    EXPECT_EQ(client.GetPrompt().GetQuestion(0).caption, "Rookwell");
    EXPECT_EQ(std::string(client.GetPrompt().GetQuestion(0).text.GetText()),
              "Rookwell runs from a read-only disk:\n\n" + RealPath(folder) + "\n\nYour games and settings are kept in\n\n" +
                  own + "\n\nand what you change is saved there, not on that disk.");
    EXPECT_EQ(client.GetPrompt().CountText(client.GetPrompt().GetQuestion(0).text.GetText()), 1) << "once a start";
    // The user's folder came along, and the log says why.
    const std::string report = app->m_carriedReport.GetText();
    EXPECT_NE(report.find("Carried the folder of user tester from " + RealPath(folder) + "/users/tester to " + own +
                          "/users/tester"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("the program folder's disk is read-only"), std::string::npos) << report;
    EXPECT_EQ(report.find("older version"), std::string::npos) << report;
    EXPECT_EQ(app->m_userConfig->GetValueOr(".profile.name", ""), "Tess");

    app->m_userConfig->GetValue(".preferences.matches.played") = "7";
    client.Stop();
    Zorlin::CConfig saved;
    std::ifstream in(own + "/users/tester/user.cfg", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(saved.ReadText(text.data(), int(text.size()))) << text;
    EXPECT_EQ(saved.GetValueOr(".preferences.matches.played", ""), "7") << "the change went to the data folder";
    EXPECT_EQ(client.GetPrompt().GetUnexpectedCount(), 0) << client.Asked();
}

TEST(AppDisks, AnInstalledClientNamesItsReadOnlyDataFolderAndWritesNothingElsewhere)
{
    CHarness client;
    ASSERT_TRUE(client.PrepareFolder("setuser = tester")) << client.GetError();
    std::ofstream(client.Path("installed.txt")) << "installed\n";
    // The user's data on a partition mounted read-only.
    CMountedDisk partition(CMountedDisk::EKind::kReadOnly);
    if (!partition.Available())
        GTEST_SKIP() << partition.Problem();
    ASSERT_TRUE(partition.Mounted()) << partition.Problem();
    ASSERT_EQ(mkdir((partition.Source() + "/rookwell").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((partition.Source() + "/rookwell/users").c_str(), 0700), 0);
    CDataHome data(partition.Path());
    client.GetPrompt().QueueButton(wxOK);
    if (!client.Start({}))
        GTEST_SKIP() << client.GetError();
    EXPECT_FALSE(client.OnInitResult());
    ASSERT_EQ(client.GetPrompt().GetCount(), 1) << client.Asked();
    EXPECT_EQ(client.GetPrompt().GetQuestion(0).caption, "Problem");
    const std::string told = client.GetPrompt().GetQuestion(0).text.GetText();
    EXPECT_EQ(told.find("Rookwell could not prepare the folder of the user \"tester\".\n\nThe folder \"" +
                        partition.Path() + "/rookwell\" cannot be written: the disk is read-only.\n\n"),
              0u)
        << told;
    EXPECT_FALSE(client.Exists("users")) << "nothing of the user's in the program folder";
    client.Stop();
}
