// Whose folders a start writes into: real folders made here, of modes
// others may write (0777, 1777, a group's), and, when the test runs as
// root, of another account or of root's, as a HOME left by sudo -E, a data
// folder another account made or homes kept below a system account's
// folder. As root the decision is made for an account with no entry in the
// password database, so that root's folders are not its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/AccountPlaces.h"
#include "testsupport/TempFiles.h"

using Zorlin::CString;

namespace {

// No account on the machine has them.
const unsigned kAccountUid = 4242420;
const unsigned kOtherUid = 4242421;

bool AsRoot()
{
    return geteuid() == 0;
}

unsigned AccountUid()
{
    return AsRoot() ? kAccountUid : unsigned(getuid());
}

// Root only: the folder becomes uid's.
bool Give(const std::string& folder, unsigned uid)
{
    return AsRoot() && chown(folder.c_str(), uid, uid) == 0;
}

bool GiveAway(const std::string& folder)
{
    return Give(folder, kOtherUid);
}

// A folder of the account's, of the mode given whatever the umask.
std::string MakeOwn(const std::string& folder, mode_t mode)
{
    mkdir(folder.c_str(), 0700);
    chmod(folder.c_str(), mode);
    Give(folder, AccountUid());
    return folder;
}

struct SBase {
    SBase() : path(RookwellTest::MakeTempFolder("places")) {}
    ~SBase() { RookwellTest::RemoveTree(path); }
    std::string Folder(const std::string& name, mode_t mode) const { return MakeOwn(path + "/" + name, mode); }
    std::string path;
};

std::string Text(const CString& text)
{
    return std::string(text.GetText(), size_t(text.GetLength()));
}

std::string Notes(const SAccountPlaces& places)
{
    std::string all;
    for (const CString& note : places.notes)
        all += Text(note) + "\n";
    return all;
}

// Everything goes below the home, and nothing was passed over.
void ExpectTheHomesOwn(const SAccountPlaces& places, const std::string& home)
{
    EXPECT_EQ(Text(places.home), home);
    EXPECT_EQ(Text(places.configFolder), home + "/.config");
    EXPECT_EQ(Text(places.dataFolder), home + "/.local/share/rookwell");
    EXPECT_TRUE(places.notes.empty()) << Notes(places);
}

SAccountFacts Facts(const std::string& home, const std::string& accountHome)
{
    SAccountFacts facts;
    facts.home = home.c_str();
    facts.accountHome = accountHome.c_str();
    facts.uid = AccountUid();
    return facts;
}

} // namespace

TEST(AccountPlaces, TheAccountsOwnFoldersAreUsedAsTheEnvironmentNamesThem)
{
    SBase base;
    ASSERT_FALSE(base.path.empty());
    const std::string home = base.Folder("home", 0755);
    SAccountFacts facts = Facts(home, home);
    SAccountPlaces places = DecideAccountPlaces(facts);
    ExpectTheHomesOwn(places, home);

    facts.configHome = (base.path + "/settings").c_str();
    facts.dataHome = (base.Folder("data", 0700) + "/").c_str();
    places = DecideAccountPlaces(facts);
    EXPECT_EQ(Text(places.configFolder), base.path + "/settings") << "made later, by this account";
    EXPECT_EQ(Text(places.dataFolder), base.path + "/data/rookwell");
    EXPECT_TRUE(places.notes.empty()) << Notes(places);
    EXPECT_EQ(RookwellTest::ListFolder(base.path), (std::vector<std::string>{"data", "home"}))
        << "deciding makes nothing";

    // A data folder the account made earlier, and a relative XDG value, which names nothing.
    MakeOwn(base.path + "/data/rookwell", 0755);
    MakeOwn(base.path + "/data/rookwell/users", 0700);
    facts.configHome = "settings";
    places = DecideAccountPlaces(facts);
    EXPECT_EQ(Text(places.dataFolder), base.path + "/data/rookwell");
    EXPECT_EQ(Text(places.configFolder), home + "/.config");
}

// As a first start under umask 000 or 002 leaves them, or a desktop that
// made ~/.config and ~/.local/share 0775: the account's own all the same.
TEST(AccountPlaces, AFolderOfTheAccountsOwnIsUsedWhateverItsMode)
{
    SBase base;
    ASSERT_FALSE(base.path.empty());
    const std::string home = base.Folder("home", 0777);
    MakeOwn(home + "/.config", 0775);
    MakeOwn(home + "/.local", 0775);
    MakeOwn(home + "/.local/share", 0775);
    MakeOwn(home + "/.local/share/rookwell", 0777);
    MakeOwn(home + "/.local/share/rookwell/users", 0777);
    SAccountFacts facts = Facts(home, home);
    SAccountPlaces places = DecideAccountPlaces(facts);
    ExpectTheHomesOwn(places, home);

    // A folder of its own that others may write and rename in, named by XDG_DATA_HOME.
    const std::string shared = base.Folder("shared", 01777);
    MakeOwn(shared + "/rookwell", 0777);
    facts.dataHome = shared.c_str();
    places = DecideAccountPlaces(facts);
    EXPECT_EQ(Text(places.dataFolder), shared + "/rookwell");
    EXPECT_TRUE(places.notes.empty()) << Notes(places);
    EXPECT_TRUE(places.problem.IsEmpty());
}

TEST(AccountPlaces, AFolderOfAnotherAccountIsPassedOverForTheHomesOwn)
{
    SBase base;
    ASSERT_FALSE(base.path.empty());
    const std::string home = base.Folder("home", 0755);
    SAccountFacts facts = Facts(home, home);

    // A shared folder (1777) of another account's, or of root's, as XDG_DATA_HOME.
    const std::string shared = base.Folder("shared", 01777);
    if (!GiveAway(shared))
        GTEST_SKIP() << "only root can give a folder to another account";
    facts.dataHome = shared.c_str();
    SAccountPlaces places = DecideAccountPlaces(facts);
    EXPECT_EQ(Text(places.dataFolder), home + "/.local/share/rookwell");
    EXPECT_NE(Notes(places).find("The data folder " + shared + "/rookwell (XDG_DATA_HOME) is not used: " + shared +
                                 " belongs to another account."),
              std::string::npos)
        << Notes(places);
    ASSERT_TRUE(Give(shared, 0));
    EXPECT_NE(Notes(DecideAccountPlaces(facts)).find(shared + " belongs to another account."), std::string::npos);

    // A folder of the account's own whose rookwell/, or whose users/, another account made, mode 0700 or not.
    const std::string data = base.Folder("data", 0700);
    facts.dataHome = data.c_str();
    MakeOwn(data + "/rookwell", 0700);
    ASSERT_TRUE(GiveAway(data + "/rookwell"));
    places = DecideAccountPlaces(facts);
    EXPECT_EQ(Text(places.dataFolder), home + "/.local/share/rookwell");
    EXPECT_NE(Notes(places).find(data + "/rookwell belongs to another account"), std::string::npos)
        << Notes(places);
    ASSERT_TRUE(Give(data + "/rookwell", AccountUid()));
    MakeOwn(data + "/rookwell/users", 0700);
    ASSERT_TRUE(GiveAway(data + "/rookwell/users"));
    places = DecideAccountPlaces(facts);
    EXPECT_EQ(Text(places.dataFolder), home + "/.local/share/rookwell");
    EXPECT_NE(Notes(places).find(data + "/rookwell/users belongs to another account"), std::string::npos)
        << Notes(places);
    ASSERT_TRUE(Give(data + "/rookwell/users", AccountUid()));
    EXPECT_EQ(Text(DecideAccountPlaces(facts).dataFolder), data + "/rookwell");
}

TEST(AccountPlaces, AFolderAboveThatOthersMayChangeKeepsNothingBelowIt)
{
    SBase base;
    ASSERT_FALSE(base.path.empty());
    const std::string own = base.Folder("own", 0755);
    // Root's, or another account's: without the sticky bit anyone may rename what lies in it.
    const std::string open = base.Folder("open", 0777);
    if (!Give(open, 0))
        GTEST_SKIP() << "only root can give a folder to root or another account";
    MakeOwn(open + "/home", 0755);
    SAccountPlaces places = DecideAccountPlaces(Facts(open + "/home", own));
    EXPECT_EQ(Text(places.home), own);
    EXPECT_EQ(Text(places.dataFolder), own + "/.local/share/rookwell");
    EXPECT_NE(Notes(places).find(open + " can be changed by other accounts"), std::string::npos) << Notes(places);
    // With it, each keeps what is theirs.
    chmod(open.c_str(), 01777);
    places = DecideAccountPlaces(Facts(open + "/home", own));
    EXPECT_EQ(Text(places.home), open + "/home");
    EXPECT_TRUE(places.notes.empty()) << Notes(places);
    // Another account's keeps its own alone, whatever its mode.
    ASSERT_TRUE(GiveAway(open));
    chmod(open.c_str(), 0755);
    places = DecideAccountPlaces(Facts(open + "/home", own));
    EXPECT_EQ(Text(places.home), own);
    EXPECT_NE(Notes(places).find(open + " belongs to another account"), std::string::npos) << Notes(places);
}

// Homes kept below a folder of a system account's, or of root's that
// others may write: the password database's home is the system's
// arrangement, judged from itself down; a HOME elsewhere is judged whole.
TEST(AccountPlaces, TheFoldersAboveTheHomeOfThePasswordDatabaseAreNotJudged)
{
    SBase base;
    ASSERT_FALSE(base.path.empty());
    const std::string homes = base.Folder("srvhomes", 0755);
    if (!GiveAway(homes))
        GTEST_SKIP() << "only root can give a folder to another account";
    const std::string home = MakeOwn(homes + "/player", 0700);
    SAccountPlaces places = DecideAccountPlaces(Facts(home, home));
    ExpectTheHomesOwn(places, home);
    ASSERT_TRUE(Give(homes, 0));
    chmod(homes.c_str(), 0777);
    EXPECT_EQ(Text(DecideAccountPlaces(Facts(home, home)).dataFolder), home + "/.local/share/rookwell");

    // Below it, the same rules as anywhere.
    MakeOwn(home + "/.local", 0700);
    ASSERT_TRUE(GiveAway(home + "/.local"));
    places = DecideAccountPlaces(Facts(home, home));
    EXPECT_TRUE(places.dataFolder.IsEmpty());
    EXPECT_NE(Text(places.problem).find(home + "/.local belongs to another account"), std::string::npos)
        << Text(places.problem);

    // A HOME below that folder that is not the database's, and a home of the database's that is not the account's.
    const std::string own = base.Folder("own", 0700);
    const std::string elsewhere = MakeOwn(homes + "/elsewhere", 0700);
    places = DecideAccountPlaces(Facts(elsewhere, own));
    EXPECT_EQ(Text(places.home), own);
    EXPECT_NE(Notes(places).find("The home " + elsewhere + " (HOME) is not used: " + homes +
                                 " can be changed by other accounts."),
              std::string::npos)
        << Notes(places);
    ASSERT_TRUE(GiveAway(home));
    places = DecideAccountPlaces(Facts(home, home));
    EXPECT_TRUE(places.home.IsEmpty());
    EXPECT_NE(Notes(places).find("The home " + home + " (HOME) is not used: " + home + " belongs to another account."),
              std::string::npos)
        << Notes(places);
}

TEST(AccountPlaces, WithoutAnyFolderOfItsOwnThereIsNoDataFolderAndTheProblemSaysWhy)
{
    SBase base;
    ASSERT_FALSE(base.path.empty());
    const std::string home = base.Folder("home", 0755);
    SAccountFacts facts = Facts(home, home);

    // A data folder in the way of a file is kept, for its making to fail by
    // its name; a HOME that is a file is no home.
    std::ofstream(base.path + "/a file") << "not a folder\n";
    facts.dataHome = (base.path + "/a file").c_str();
    EXPECT_EQ(Text(DecideAccountPlaces(facts).dataFolder), base.path + "/a file/rookwell");
    const std::string own = base.Folder("own", 0700);
    EXPECT_EQ(Text(DecideAccountPlaces(Facts(base.path + "/a file", own)).home), own);

    // The home's .local and the XDG data home both another account's.
    const std::string local = MakeOwn(home + "/.local", 0755);
    const std::string shared = base.Folder("shared", 0755);
    if (!GiveAway(local) || !GiveAway(shared))
        GTEST_SKIP() << "only root can give a folder to another account";
    facts.dataHome = shared.c_str();
    const SAccountPlaces places = DecideAccountPlaces(facts);
    EXPECT_TRUE(places.dataFolder.IsEmpty());
    EXPECT_EQ(Text(places.configFolder), home + "/.config") << "the settings folder is another one";
    EXPECT_NE(Text(places.problem).find("No folder of this account can hold its games and settings."),
              std::string::npos);
    EXPECT_NE(Text(places.problem).find(local + " belongs to another account"), std::string::npos)
        << Text(places.problem);
    EXPECT_NE(Text(places.problem).find(shared + " belongs to another account"), std::string::npos)
        << Text(places.problem);
}

TEST(AccountPlaces, AHomeOfAnotherAccountGivesWayToTheAccountsOwnWithItsXdgFolders)
{
    SBase base;
    ASSERT_FALSE(base.path.empty());
    const std::string theirs = base.Folder("their home", 0755);
    mkdir((theirs + "/.config").c_str(), 0700);
    const std::string own = base.Folder("own home", 0700);
    if (!GiveAway(theirs) || !GiveAway(theirs + "/.config"))
        GTEST_SKIP() << "only root can give a folder to another account";
    // As sudo -E leaves it: HOME and the XDG folders all in the other home.
    SAccountFacts facts = Facts(theirs, own);
    facts.configHome = (theirs + "/.config").c_str();
    facts.dataHome = (theirs + "/.local/share").c_str();
    const SAccountPlaces places = DecideAccountPlaces(facts);
    EXPECT_EQ(Text(places.home), own);
    EXPECT_EQ(Text(places.configFolder), own + "/.config");
    EXPECT_EQ(Text(places.dataFolder), own + "/.local/share/rookwell");
    const std::string notes = Notes(places);
    EXPECT_NE(notes.find("The home " + theirs + " (HOME) is not used: " + theirs + " belongs to another account."),
              std::string::npos)
        << notes;
    EXPECT_NE(notes.find(theirs + "/.config (XDG_CONFIG_HOME) is not used"), std::string::npos) << notes;
    EXPECT_NE(notes.find(theirs + "/.local/share/rookwell (XDG_DATA_HOME) is not used"), std::string::npos) << notes;
    EXPECT_EQ(RookwellTest::ListFolder(theirs), std::vector<std::string>{".config"});

    // A data folder another account made in a home of ours, mode 0700 or not.
    MakeOwn(own + "/.local", 0700);
    MakeOwn(own + "/.local/share", 0700);
    MakeOwn(own + "/.local/share/rookwell", 0700);
    ASSERT_TRUE(GiveAway(own + "/.local/share/rookwell"));
    const SAccountPlaces none = DecideAccountPlaces(Facts(own, own));
    EXPECT_TRUE(none.dataFolder.IsEmpty());
    EXPECT_NE(Text(none.problem).find(own + "/.local/share/rookwell belongs to another account"), std::string::npos)
        << Text(none.problem);
}

TEST(AccountPlaces, TheEnvironmentIsPointedAtTheAccountsOwnHomeKeepingTheDisplaysCookie)
{
    SBase base;
    ASSERT_FALSE(base.path.empty());
    const std::string theirs = base.Folder("their home", 0755);
    std::ofstream(theirs + "/.Xauthority") << "cookie\n";
    if (!GiveAway(theirs))
        GTEST_SKIP() << "only root can give a folder to another account";
    const SAccountFacts facts = AccountFactsOfThisProcess();
    if (facts.accountHome.IsEmpty())
        GTEST_SKIP() << "the account has no home in the password database";
    std::vector<std::pair<std::string, const char*>> saved;
    for (const char* name : {"HOME", "XAUTHORITY", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const char* value = getenv(name);
        saved.emplace_back(name, value ? strdup(value) : nullptr);
    }
    setenv("HOME", theirs.c_str(), 1);
    unsetenv("XAUTHORITY");
    setenv("XDG_CACHE_HOME", (theirs + "/.cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (base.path + "/own data").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    const SAccountPlaces places = AccountPlaces();
    EXPECT_TRUE(PointEnvironmentAtAccountPlaces(places));
    const std::string home = getenv("HOME");
    const char* cookie = getenv("XAUTHORITY");
    const bool cacheKept = getenv("XDG_CACHE_HOME") != nullptr;
    const std::string data = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    const std::string cookieText = cookie ? cookie : "";
    const std::string decided = Text(AccountPlaces().dataFolder);
    for (auto& [name, value] : saved) {
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
        free(const_cast<char*>(value));
    }
    EXPECT_EQ(home, Text(places.home));
    EXPECT_NE(home, theirs);
    EXPECT_EQ(cookieText, theirs + "/.Xauthority") << "the display's cookie is still read from where it was";
    EXPECT_FALSE(cacheKept) << "the libraries' cache goes below the account's own home";
    EXPECT_EQ(data, base.path + "/own data") << "a data home of the account's own stays";
    EXPECT_EQ(decided, base.path + "/own data/rookwell");
}
