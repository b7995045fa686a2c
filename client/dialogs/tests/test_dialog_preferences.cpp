// The Preferences notebook and the voice chooser, on real folders and
// settings, with scripted answers to their questions.

#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "client/core/MediaHost.h"
#include "client/core/Prompt.h"
#include "client/dialogs/PreferencesDialog.h"
#include "client/dialogs/VoiceDialog.h"
#include "client/dialogs/tests/support/FakeApp.h"
#include "client/dialogs/tests/support/GuiTest.h"

using Zorlin::CString;

namespace {

// Also keeps the default text each text question offered.
class CRecordingPrompt : public CScriptedPrompt {
public:
    // Each default the dialog offered to AskText, in call order.
    std::vector<std::string> defaults;
    bool AskText(const CString& message, const CString& caption, CString& text, wxWindow* parent) override
    {
        // The text is taken before the base call, which may put the scripted answer into it. Read
        // afterwards, it would show the answer instead of the offered default.
        defaults.push_back(text.GetText());
        return CScriptedPrompt::AskText(message, caption, text, parent);
    }
};

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here leaves the folders and settings unwritten, so a skipped test touches
        // nothing.
        if (!GuiTest::Start())
            GTEST_SKIP() << "no X display for GUI tests";
        // There are three board folders and one loose file. The file and the dot folders below are
        // not expected in the list: the list holds only "broken", "large wood" and "marble".
        app.WriteProgramFile("boards/large wood/about.txt", "Wood from the forest.");
        app.WriteProgramFile("boards/marble/about.txt", "Cold marble.");
        app.WriteProgramFile("boards/broken/about.txt", "Missing its graphics.");
        app.WriteProgramFile("boards/readme.txt", "not a board");
        app.WriteProgramFile("voices/Edmund/about.txt", "Edmund speaks.");
        // Each voice folder also carries an info.cfg beside its about.txt.
        app.WriteProgramFile("voices/Edmund/info.cfg", "overlap = 0.05\n");
        app.WriteProgramFile("voices/Clara/about.txt", "Clara speaks.");
        app.WriteProgramFile("voices/Clara/info.cfg", "overlap = 0\n");
        app.WriteProgramFile("voices/notes.txt", "not a voice");
        // What an install cut short leaves beside the boards and voices.
        app.WriteProgramFile("boards/.marble.new-4000001/about.txt", "Half a new marble.");
        app.WriteProgramFile("voices/.Clara.old-4000002/about.txt", "Clara as she was.");
        // "broken" is still listed, but the fake app refuses to apply it as a skin.
        app.badBoards.insert("broken");
        // These saved choices are what the dialog must select and show when it opens.
        app.userSettings.GetValue("Preferences.board.pack") = "large wood";
        app.userSettings.GetValue("Preferences.voices.white.pack") = "Edmund";
        app.userSettings.GetValue("Preferences.voices.black.pack") = "Clara";
        // Installing routes the dialogs' questions to this scripted, recording prompt.
        prompt.Install();
    }

    // Returns the list's strings in shown order, as UTF-8.
    std::vector<std::string> Items(wxWindow* dialog, int id)
    {
        std::vector<std::string> out;
        wxListBox* list = GuiTest::Find<wxListBox>(dialog, id);
        for (unsigned i = 0; i < list->GetCount(); ++i)
            out.push_back(std::string(list->GetString(i).utf8_str()));
        return out;
    }
    std::string Selected(wxWindow* dialog, int id)
    {
        wxListBox* list = GuiTest::Find<wxListBox>(dialog, id);
        int i = list->GetSelection();
        // "(none)" stands for no selection and cannot be confused with an installed name.
        return i == wxNOT_FOUND ? "(none)" : std::string(list->GetString(i).utf8_str());
    }
    std::string TextOf(wxWindow* dialog, int id)
    {
        return std::string(GuiTest::Find<wxTextCtrl>(dialog, id)->GetValue().utf8_str());
    }
    bool Box(wxWindow* dialog, int id) { return GuiTest::Find<wxCheckBox>(dialog, id)->GetValue(); }

    CFakeApp app;
    CRecordingPrompt prompt;
};

// These boxes must be checked when their keys are missing. The option boxes must be unchecked.
const int kBrowserIds[] = {10101, 10102, 10103, 10104, 10105, 10106, 10107, 10108};
const int kOptionIds[] = {10110, 10112, 10118, 10119, 10120, 10121};

} // namespace

TEST_F(PreferencesTest, MissingKeysOpenBrowserBoxesCheckedAndOthersUnchecked)
{
    // Counted before construction, so that any key the constructor creates while reading would
    // show as a difference.
    int keys = app.userSettings.GetKeyCount();
    CPreferencesDialog dialog(nullptr);
    for (int id : kBrowserIds)
        EXPECT_TRUE(Box(&dialog, id)) << id;
    for (int id : kOptionIds)
        EXPECT_FALSE(Box(&dialog, id)) << id;
    EXPECT_EQ(app.userSettings.GetKeyCount(), keys) << "reading creates no keys";
    // The list is sorted, and the unreadable board is still listed.
    EXPECT_EQ(Items(&dialog, 10088), (std::vector<std::string>{"broken", "large wood", "marble"}));
    EXPECT_EQ(Selected(&dialog, 10088), "large wood");
    EXPECT_EQ(TextOf(&dialog, 10090), "Wood from the forest.");
    EXPECT_EQ(TextOf(&dialog, 10096), "Edmund");
    EXPECT_EQ(TextOf(&dialog, 10098), "Clara");
    EXPECT_FALSE(app.Called("ApplyBoardSkin:large wood")) << "opening shows the description only";
}

TEST_F(PreferencesTest, StoredValuesFillTheirBoxesWhateverTheirCase)
{
    // Key names and values differ in case here. "No", "false", "YES", "true" and "Yes" must all be
    // read as their yes or no meaning.
    app.userSettings.GetValue("preferences.BROWSER.active.news") = "No";
    app.userSettings.GetValue("Preferences.browser.active.links") = "false";
    app.userSettings.GetValue("Preferences.updates.APP") = "YES";
    app.userSettings.GetValue("Preferences.Graphics.small textures") = "true";
    app.userSettings.GetValue("Preferences.voices.saycheck") = "Yes";
    // This board is saved but not installed, so nothing is selected.
    app.userSettings.GetValue("Preferences.board.pack") = "vanished";
    CPreferencesDialog dialog(nullptr);
    EXPECT_FALSE(Box(&dialog, 10103));
    EXPECT_FALSE(Box(&dialog, 10108));
    EXPECT_TRUE(Box(&dialog, 10101));
    EXPECT_TRUE(Box(&dialog, 10110));
    EXPECT_TRUE(Box(&dialog, 10120));
    EXPECT_FALSE(Box(&dialog, 10119));
    EXPECT_TRUE(Box(&dialog, 10100));
    EXPECT_EQ(Selected(&dialog, 10088), "(none)") << "a saved board that is not installed";
}

TEST_F(PreferencesTest, PreviewThenCancelRestoresTheSavedBoardAndWritesNothing)
{
    CPreferencesDialog dialog(nullptr);
    // The lambda runs inside the dialog's modal loop, and the return value is the code the dialog
    // ended with.
    int result = GuiTest::RunModal(dialog, [&] {
        // Index 2 of the sorted list is "marble". Choosing it applies the skin at once as a
        // preview.
        GuiTest::Choose(&dialog, 10088, 2);
        EXPECT_EQ(TextOf(&dialog, 10090), "Cold marble.");
        GuiTest::Toggle(&dialog, 10101, false);
        GuiTest::Click(&dialog, 10095);
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(app.Called("ApplyBoardSkin:marble"));
    EXPECT_TRUE(app.Called("Command:VIEW_BOARD"));
    // The saved board is restored before this final refresh.
    EXPECT_EQ(app.calls.back(), "RefreshFrame");
    EXPECT_TRUE(app.Called("ApplyBoardSkin:large wood")) << "the preview is undone";
    EXPECT_FALSE(app.Called("SaveUserSettings"));
    EXPECT_EQ(app.Setting("Preferences.board.pack"), "large wood");
    // "(missing)" means the key was never written. The unchecked box was dropped with the Cancel.
    EXPECT_EQ(app.Setting("Preferences.browser.active.activegames"), "(missing)");
}

TEST_F(PreferencesTest, PreviewThenOkKeepsTheBoardAndWritesEveryPage)
{
    CPreferencesDialog dialog(nullptr);
    GuiTest::RunModal(dialog, [&] {
        GuiTest::Choose(&dialog, 10088, 2);
        GuiTest::Toggle(&dialog, 10104, false);
        GuiTest::Toggle(&dialog, 10121, true);
        // Turning on the box that test 2 tied to "voices.saycheck", which must then save as "yes".
        GuiTest::Toggle(&dialog, 10100, true);
        GuiTest::Click(&dialog, 10094);
    });
    EXPECT_EQ(app.Setting("Preferences.board.pack"), "marble");
    EXPECT_FALSE(app.Called("ApplyBoardSkin:large wood"));
    EXPECT_EQ(app.Setting("Preferences.browser.active.playedgames"), "no");
    EXPECT_EQ(app.Setting("Preferences.browser.active.totd"), "yes");
    EXPECT_EQ(app.Setting("Preferences.Sound.Mute"), "yes");
    EXPECT_EQ(app.Setting("Preferences.Graphics.16bit"), "no");
    EXPECT_EQ(app.Setting("Preferences.voices.saycheck"), "yes");
    EXPECT_EQ(app.Setting("Preferences.voices.white.pack"), "Edmund");
    // No voice was changed, so no reload is asked for.
    EXPECT_FALSE(app.Called("ReloadVoices")) << "voices untouched";
    // All pages are written with a single save.
    EXPECT_EQ(app.CountCalls("SaveUserSettings"), 1);
    EXPECT_TRUE(app.Called("RebuildBrowser:1"));
    EXPECT_EQ(app.calls.back(), "RefreshFrame");
}

TEST_F(PreferencesTest, BoardThatCannotBeReadBringsTheShownOneBack)
{
    CPreferencesDialog dialog(nullptr);
    GuiTest::RunModal(dialog, [&] {
        GuiTest::Choose(&dialog, 10088, 2); // marble, shown
        GuiTest::Choose(&dialog, 10088, 0); // broken
        GuiTest::Click(&dialog, 10095);
    });
    // Only the failed board raises a question; the retry of "marble" asks nothing.
    ASSERT_EQ(prompt.GetCount(), 1);
    EXPECT_STREQ(prompt.GetQuestion(0).text.GetText(), "Could not read this board");
    EXPECT_STREQ(prompt.GetQuestion(0).caption.GetText(), "Show Board");
    std::vector<std::string> skins;
    // substr(15) drops the prefix "ApplyBoardSkin:", which is 15 characters long.
    for (const std::string& c : app.calls)
        if (c.rfind("ApplyBoardSkin:", 0) == 0)
            skins.push_back(c.substr(15));
    // marble, broken, marble again as the retry, then the saved board on Cancel.
    EXPECT_EQ(skins, (std::vector<std::string>{"marble", "broken", "marble", "large wood"}));
}

TEST_F(PreferencesTest, ChangingAVoiceGoesThroughTheChooserAndReloadsOnOk)
{
    CPreferencesDialog dialog(nullptr);
    GuiTest::RunModal(dialog, [&] {
        // The chooser's own modal loop runs this.
        wxTheApp->CallAfter([] {
            // The chooser is found among the top-level windows, because the test holds no pointer
            // to it.
            for (wxWindow* top : wxTopLevelWindows)
                if (CSelectVoiceDialog* chooser = dynamic_cast<CSelectVoiceDialog*>(top)) {
                    GuiTest::Choose(chooser, 10082, 0); // Clara (sorted first)
                    GuiTest::Click(chooser, 10086);
                }
        });
        // The chooser is opened for white, whose text shows "Edmund" at the start.
        GuiTest::Click(&dialog, 10097);
        EXPECT_EQ(TextOf(&dialog, 10096), "Clara");
        GuiTest::Click(&dialog, 10094);
    });
    EXPECT_EQ(app.Setting("Preferences.voices.white.pack"), "Clara");
    // Black was already "Clara" in SetUp and must stay so.
    EXPECT_EQ(app.Setting("Preferences.voices.black.pack"), "Clara");
    EXPECT_TRUE(app.Called("ReloadVoices"));
}

TEST_F(PreferencesTest, ButtonsThatActAtOnce)
{
    // The "server" line must survive the rewrite, and the "date" line must be replaced.
    const std::string record = "date = 1\nserver = \"keep me\"\n";
    app.WriteProgramFile("cfg/update.cfg", record);
    CPreferencesDialog dialog(nullptr);
    GuiTest::RunModal(dialog, [&] {
        GuiTest::Toggle(&dialog, 10102, false);
        GuiTest::Click(&dialog, 10109);
        GuiTest::Click(&dialog, 10111);
        // This button disables itself once clicked.
        EXPECT_FALSE(dialog.FindWindow(10111)->IsEnabled());
        GuiTest::Click(&dialog, 10113);
        EXPECT_FALSE(dialog.FindWindow(10113)->IsEnabled());
        GuiTest::Toggle(&dialog, 10091, true);
        GuiTest::Click(&dialog, 10093);
        GuiTest::Click(&dialog, 10095);
    });
    EXPECT_EQ(app.Setting("Preferences.browser.active.totd"), "no") << "Apply writes the browser page";
    EXPECT_TRUE(app.Called("Command:VIEW_BROWSER"));
    EXPECT_TRUE(app.Called("StartUpdateCheck"));
    EXPECT_TRUE(app.Called("StartLiveContentDownload"));
    EXPECT_TRUE(app.Called("BoardLinks:0"));
    EXPECT_TRUE(app.Called("Help:preferences"));
    // The day is recorded only by a check that succeeded: a failed one
    // leaves the weekly check due.
    EXPECT_EQ(CFakeApp::ReadFile(app.programPath + "cfg/update.cfg"), record) << "not at the click";
    // The fake app keeps the completion callbacks so the test can finish each one by hand.
    ASSERT_TRUE(app.checkFinished && app.downloadFinished);
    // A failed check leaves the file byte for byte.
    app.checkFinished(false);
    EXPECT_EQ(CFakeApp::ReadFile(app.programPath + "cfg/update.cfg"), record);
    app.downloadFinished(true);
    std::string update = CFakeApp::ReadFile(app.programPath + "cfg/update.cfg");
    EXPECT_NE(update.find("keep me"), std::string::npos);
    EXPECT_NE(update.find("checked"), std::string::npos);
    // The old date line must be gone with either line ending.
    EXPECT_EQ(update.find("date = 1\r"), std::string::npos) << update;
    EXPECT_EQ(update.find("date = 1\n"), std::string::npos) << update;
}

// Downloads go where the client may write: an install's program folder is
// read only, and the Updates page names the data folder's live content.
TEST_F(PreferencesTest, TheUpdatesPageNamesTheFolderDownloadsGoTo)
{
    // This host supplies only the program drive. It returns null for the settings and the music
    // player.
    struct CHost : IMediaHost {
        Zorlin::CDiskDrive* drive = nullptr;
        Zorlin::CConfig* GetUserSettings() override { return nullptr; }
        Zorlin::CDiskDrive* GetProgramDrive() override { return drive; }
        CMusicPlayer* GetMusicPlayer() override { return nullptr; }
    } host;
    host.drive = &app.programDrive;
    const std::string own = app.programPath + "own data/rookwell";
    // The own folder is made under the test's program folder, so the expected path is known in
    // advance.
    ASSERT_TRUE(app.programDrive.SetOwnFolder(own.c_str()));
    IMediaHost* before = GetMediaHost();
    // The host is swapped only around the constructor. Restoring it at once shows the label is
    // fixed at construction and keeps the test's host out of later tests.
    SetMediaHost(&host);
    CPreferencesDialog dialog(nullptr);
    SetMediaHost(before);
    wxWindow* folder = dialog.FindWindow(10122);
    ASSERT_NE(folder, nullptr);
    // The label is the own folder plus "/live content", in double quotes.
    EXPECT_EQ(std::string(folder->GetLabel().utf8_str()), "\"" + own + "/live content\"");
}

TEST_F(PreferencesTest, MusicBoxAndVolumeUseTheSettingsOthersRead)
{
    // The two keys differ in case, matching how other readers spell them.
    app.userSettings.GetValue("preferences.music.enable") = "yes";
    app.userSettings.GetValue("Preferences.Music.Volume") = "128";
    {
        CPreferencesDialog dialog(nullptr);
        EXPECT_TRUE(Box(&dialog, 10127));
        EXPECT_EQ(GuiTest::Find<wxSlider>(&dialog, 10128)->GetValue(), 128);
        GuiTest::RunModal(dialog, [&] {
            GuiTest::Toggle(&dialog, 10127, false);
            // SetValue raises no wx event, so the volume has to be read from the slider on OK.
            GuiTest::Find<wxSlider>(&dialog, 10128)->SetValue(40);
            GuiTest::Click(&dialog, 10094);
        });
    }
    EXPECT_EQ(app.Setting("preferences.music.enable"), "no");
    EXPECT_EQ(app.Setting("Preferences.Music.Volume"), "40");
    // A fresh dialog must read back the "no" written on OK.
    CPreferencesDialog again(nullptr);
    EXPECT_FALSE(Box(&again, 10127));
}

TEST_F(PreferencesTest, VoiceChooserListsInstalledVoicesAndShowsTheCurrentOne)
{
    CString voice = "Edmund";
    // The chooser writes through this pointer only on OK.
    CSelectVoiceDialog dialog(nullptr, wxID_ANY, &voice);
    // The list is sorted, with notes.txt and the dot folder left out.
    EXPECT_EQ(Items(&dialog, 10082), (std::vector<std::string>{"Clara", "Edmund"}));
    EXPECT_EQ(Selected(&dialog, 10082), "Edmund");
    EXPECT_EQ(TextOf(&dialog, 10084), "Edmund speaks.");
    GuiTest::RunModal(dialog, [&] {
        GuiTest::Choose(&dialog, 10082, 0);
        EXPECT_EQ(TextOf(&dialog, 10084), "Clara speaks.");
        GuiTest::Click(&dialog, 10087);
    });
    EXPECT_STREQ(voice.GetText(), "Edmund") << "Cancel keeps the voice";
    // The same dialog runs a second modal loop. Its selection of "Clara" from the first run is
    // still in place.
    GuiTest::RunModal(dialog, [&] { GuiTest::Click(&dialog, 10086); });
    EXPECT_STREQ(voice.GetText(), "Clara");

    // A voice that is not installed selects nothing and leaves the description empty.
    CString missing = "Nobody";
    CSelectVoiceDialog other(nullptr, wxID_ANY, &missing);
    EXPECT_EQ(Selected(&other, 10082), "(none)");
    EXPECT_EQ(TextOf(&other, 10084), "");
}

TEST_F(PreferencesTest, VoiceTestOffersTheWordsTypedLastTime)
{
    CString voice = "Clara";
    CSelectVoiceDialog dialog(nullptr, wxID_ANY, &voice);
    // Three answers are queued: words, an empty answer that is accepted, and a cancelled one.
    prompt.QueueText("king takes queen");
    prompt.QueueText("", true);
    prompt.QueueText("ignored", false);
    GuiTest::RunModal(dialog, [&] {
        GuiTest::Click(&dialog, 10083);
        GuiTest::Click(&dialog, 10083);
        GuiTest::Click(&dialog, 10083);
        GuiTest::Click(&dialog, 10087);
    });
    ASSERT_EQ(prompt.GetCount(), 3);
    EXPECT_STREQ(prompt.GetQuestion(0).text.GetText(), "Enter some words to say.");
    EXPECT_STREQ(prompt.GetQuestion(0).caption.GetText(), "Test voice");
    // The first default is the built-in phrase. After that, each default is the last accepted
    // non-empty answer.
    EXPECT_EQ(prompt.defaults, (std::vector<std::string>{"pawn knight rook bishop queen king a b c 1 2 3",
                                                          "king takes queen", "king takes queen"}));
    EXPECT_STREQ(dialog.GetTestText().GetText(), "king takes queen") << "empty and cancelled answers keep it";
    // No question went beyond the queued script.
    EXPECT_EQ(prompt.GetUnexpectedCount(), 0);
}
