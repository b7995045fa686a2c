// The real application started in a temporary program folder under a
// private X server: the new user, the frame's views, commands by name, the
// keys, the status bar, help pages through the launcher, and the close path.
// The tests run in order on one running client.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <wx/frame.h>
#include <wx/sashwin.h>
#include <wx/laywin.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include "client/core/ChessApp.h"
#include "client/core/ChessFrame.h"
#include "client/dialogs/MenuBar.h"
#include "client/view/ConsoleWindow.h"
#include "foundation/Config.h"
#include "support/AppHarness.h"
#include "support/ClientEnvironment.h"
#include "client/view/tests/support/GuiLeaks.h"

using AppTest::CHarness;
using AppTest::g_client;
using AppTest::g_skip;

namespace {

::testing::Environment* const g_environment = AppTest::AddClientEnvironment();

// Fixture for tests that share one running client. Each test picks up the app and frame that the
// environment started, so whatever one test leaves behind (view, flip, panel, status bar, window
// size) is where the next one begins. That is why the tests must run in file order.
class Frame : public ::testing::Test {
protected:
    // Skips when the environment recorded a reason, otherwise fails when the client's init
    // reported failure or left no frame. Either way, the helpers and tests below can use m_frame
    // without checking it.
    void SetUp() override
    {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
        ASSERT_TRUE(g_client->OnInitResult());
        m_app = g_client->GetApp();
        m_frame = m_app->m_frame;
        ASSERT_NE(m_frame, nullptr);
    }
    // Reads the check state from the frame's own menu bar, so a test sees the same tick the user
    // would see.
    bool Checked(int id) { return m_frame->GetMenuBar()->IsChecked(id); }
    // Sends a menu command through the frame's event handler, with the frame as its source, as a
    // menu click would. ProcessEvent handles it before returning, so its effects are visible on
    // the next line.
    void Choose(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        m_frame->GetEventHandler()->ProcessEvent(event);
    }
    // Looks the key up in the live user config and gives an empty string when the key is unset, so
    // a missing value fails the comparison it is used in.
    Zorlin::CString User(const char* key) { return m_app->m_userConfig->GetValueOr(key, ""); }

    CChessApp* m_app = nullptr;
    CChessFrame* m_frame = nullptr;
};

// Must run first: it checks the state the client was started in, before any other test changes
// views or options.
TEST_F(Frame, ANewUserIsMadeAndTheBrowserViewComesFirst)
{
    EXPECT_TRUE(g_client->Exists("users/tester/user.cfg"));
    EXPECT_TRUE(g_client->Exists("users/tester/played games"));
    // The first start asked for the profile: introduction first, no Cancel.
    const CHarness::SFirstRun& first = g_client->GetFirstRun();
    EXPECT_TRUE(first.introShown);
    EXPECT_TRUE(first.introFirst);
    ASSERT_TRUE(first.profileShown);
    EXPECT_FALSE(first.cancelEnabled);
    // rfind from position 0 can only match at the start, so a result of 0 means the title begins
    // with this text; the rest of the title is left open.
    EXPECT_EQ(first.profileTitle.rfind("Rookwell - User Profile (", 0), 0u) << first.profileTitle;
    EXPECT_EQ(User(".profile.name"), "Tess Tester");
    // The id must be neither the literal "calculate" nor empty, so a real value was filled in
    // during the first start.
    EXPECT_NE(User(".profile.id"), "calculate");
    EXPECT_FALSE(User(".profile.id").IsEmpty());
    Zorlin::CConfig saved;
    std::string text = g_client->ReadFile("users/tester/user.cfg");
    // Parses the file on disk rather than the in-memory config, so the comparison below shows the
    // profile was written out and not only held.
    ASSERT_TRUE(saved.ReadText(text.data(), int(text.size())));
    EXPECT_EQ(saved.GetValueOr(".profile.id", ""), User(".profile.id")) << "the profile was saved at OK";
    EXPECT_EQ(*m_app->m_userName, "tester");
    EXPECT_TRUE(m_frame->IsBrowserView());
    EXPECT_TRUE(Checked(ID_MENU_BROWSER));
    EXPECT_FALSE(Checked(ID_MENU_BOARD));
    EXPECT_TRUE(m_frame->GetBrowserPanel()->IsShown());
    EXPECT_FALSE(m_frame->GetBoardCanvas()->IsShown());
    EXPECT_FALSE(m_frame->GetGamePanel()->IsShown());
    // The view options come from the new user's defaults.
    EXPECT_TRUE(m_frame->GetShowCoordinates());
    EXPECT_TRUE(Checked(ID_MENU_COORDINATES));
    EXPECT_FALSE(Checked(ID_MENU_SKINNED_CURSOR));
    EXPECT_TRUE(Checked(ID_MENU_PANEL));
    EXPECT_TRUE(Checked(ID_MENU_STATUS_BAR));
    EXPECT_EQ(m_frame->GetTitle(), "Rookwell");
    // The crash marker lives while the client runs.
    EXPECT_TRUE(g_client->Exists("users/tester/running.marker"));
    ASSERT_NE(m_app->m_console, nullptr);
    std::string transcript = m_app->m_console->GetTranscript().GetText();
    EXPECT_NE(transcript.find("Rookwell - v1.24 (Lite)\n"), std::string::npos);
    EXPECT_NE(transcript.find("App path is " + g_client->GetFolder() + "/\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Display Depth is 24 bpp\n"), std::string::npos) << transcript;
}

TEST_F(Frame, TheMenuBarHoldsEveryItemWithItsAccelerators)
{
    wxMenuBar* bar = m_frame->GetMenuBar();
    // The five top-level menus, in this order.
    ASSERT_EQ(bar->GetMenuCount(), 5u);
    const char* titles[] = {"&Game", "&View", "&Actions", "&Options", "&Help"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(bar->GetMenuLabel(i), titles[i]);
    // The loop walks the 62 ids from 10201 to 10262. The seven listed ids and 10262 must have no
    // item, which leaves 62 - 8 = 54, the count checked after the loop.
    const int missing[] = {10201, 10208, 10223, 10240, 10245, 10255, 10260};
    int items = 0;
    for (int id = 10201; id <= 10262; ++id) {
        wxMenuItem* item = bar->FindItem(id);
        bool expectedMissing = std::find(std::begin(missing), std::end(missing), id) != std::end(missing) || id == 10262;
        EXPECT_EQ(item == nullptr, expectedMissing) << id;
        if (item)
            ++items;
    }
    EXPECT_EQ(items, 54);
    // Exactly these items carry an accelerator. GTK cannot bind Tab (the key
    // hook does it), so that label goes without its accelerator.
    std::map<int, std::string> accelerators = {
        {ID_MENU_OPEN_GAME, "Ctrl-O"},   {ID_MENU_SAVE_GAME, "Ctrl-S"},  {ID_MENU_REFRESH_BROWSER, "F5"},
        {ID_MENU_MOVE_DIALOG, "Ctrl-M"}, {ID_MENU_MOVE_TEXT, "Ctrl-T"},
        {ID_MENU_CHAT, "Ctrl-H"},        {ID_MENU_CLOCK, "Ctrl-L"},      {ID_MENU_FULLSCREEN, "F11"},
        {ID_MENU_TAKE_BACK, "Ctrl-Z"},   {ID_MENU_HELP_CONTENTS, "F1"}};
    // Each label is split at its first tab, and the text after the tab is its accelerator. Items
    // missing from the map must have no tab at all. A mapped item without a tab compares as "", so
    // the mismatch is reported with its id.
    for (int id = 10202; id <= 10261; ++id) {
        wxMenuItem* item = bar->FindItem(id);
        if (!item)
            continue;
        std::string label(item->GetItemLabel().utf8_str().data());
        size_t tab = label.find('\t');
        auto wanted = accelerators.find(id);
        if (wanted == accelerators.end())
            EXPECT_EQ(tab, std::string::npos) << label;
        else
            EXPECT_EQ(tab == std::string::npos ? "" : label.substr(tab + 1), wanted->second) << id;
    }
    // Check items: the View menu's, but Refresh Browser and Fullscreen.
    for (int id : {10224, 10225, 10227, 10228, 10229, 10230, 10231, 10232, 10233, 10234, 10235, 10236, 10237, 10238})
        EXPECT_TRUE(bar->FindItem(id)->IsCheckable()) << id;
    // These items must be plain commands. FindItem is dereferenced without a check, so each of
    // these ids has to exist in the bar.
    for (int id : {10226, 10239, 10202, 10222, 10242})
        EXPECT_FALSE(bar->FindItem(id)->IsCheckable()) << id;
    // Save and Save As share one help string.
    EXPECT_EQ(bar->FindItem(ID_MENU_SAVE_GAME)->GetHelp(), bar->FindItem(ID_MENU_SAVE_GAME_AS)->GetHelp());
    EXPECT_TRUE(bar->FindItem(ID_MENU_NETWORK_GAME)->IsSubMenu());
    EXPECT_TRUE(bar->FindItem(ID_MENU_PGN)->GetHelp().empty());
}

TEST_F(Frame, CommandsRunByNameIgnoringCase)
{
    // Starts from what the first test left: browser view, not flipped, coordinates on.
    EXPECT_FALSE(m_frame->IsFlipped());
    // Names match regardless of case: lower case here, upper and mixed case below.
    EXPECT_TRUE(m_frame->ExecuteCommand("view_flip_view"));
    // Flip brings the board into view first.
    EXPECT_FALSE(m_frame->IsBrowserView());
    EXPECT_TRUE(m_frame->IsFlipped());
    EXPECT_TRUE(Checked(ID_MENU_FLIP_VIEW));
    EXPECT_TRUE(Checked(ID_MENU_BOARD));
    EXPECT_FALSE(Checked(ID_MENU_BROWSER));
    EXPECT_TRUE(m_frame->GetBoardCanvas()->IsShown());
    EXPECT_FALSE(m_frame->GetBrowserPanel()->IsShown());
    EXPECT_TRUE(m_frame->GetGamePanel()->IsShown());
    // GAME and MENU name no handler: true, nothing changes.
    EXPECT_TRUE(m_frame->ExecuteCommand("GAME"));
    EXPECT_TRUE(m_frame->ExecuteCommand("Menu"));
    EXPECT_TRUE(m_frame->IsFlipped());
    // A partial name and an empty name find no command, so both return false.
    EXPECT_FALSE(m_frame->ExecuteCommand("VIEW_FLIP"));
    EXPECT_FALSE(m_frame->ExecuteCommand(""));
    EXPECT_TRUE(m_frame->ExecuteCommand("VIEW_BROWSER"));
    EXPECT_TRUE(m_frame->IsBrowserView());
    EXPECT_TRUE(m_frame->GetBrowserPanel()->IsShown());
    // Turns coordinates off for the rest of the run; the closing test expects ShowCoords saved as
    // "no".
    EXPECT_TRUE(m_frame->ExecuteCommand("VIEW_DISPLAY_COORDINATES"));
    EXPECT_FALSE(m_frame->GetShowCoordinates());
    EXPECT_FALSE(Checked(ID_MENU_COORDINATES));
    EXPECT_TRUE(m_frame->ExecuteCommand("VIEW_FLIP_VIEW"));
    EXPECT_FALSE(m_frame->IsFlipped());
    // Assertions raised inside the client are counted by the harness, so zero means the commands
    // ran without tripping one.
    EXPECT_EQ(CHarness::GetAssertCount(), 0);
}

TEST_F(Frame, KeysSwitchViewsPanelAndFullScreen)
{
    // F2 toggles between browser and board view, so two presses come back to the browser.
    m_frame->ExecuteCommand("VIEW_BROWSER");
    EXPECT_TRUE(m_frame->HandleKey(WXK_F2, false));
    EXPECT_FALSE(m_frame->IsBrowserView());
    EXPECT_TRUE(m_frame->HandleKey(WXK_F2, false));
    EXPECT_TRUE(m_frame->IsBrowserView());

    // Tab: board view, panel off.
    ASSERT_TRUE(m_frame->IsPanelEnabled());
    EXPECT_TRUE(m_frame->HandleKey(WXK_TAB, false));
    EXPECT_FALSE(m_frame->IsBrowserView());
    EXPECT_FALSE(m_frame->IsPanelEnabled());
    EXPECT_FALSE(m_frame->GetGamePanel()->IsShown());
    EXPECT_FALSE(Checked(ID_MENU_PANEL));
    // Too narrow a frame: Tab enables the panel but cannot show it. The
    // toolkit may hold the frame wider than asked (its menu bar sets a
    // minimum), so the hidden panel is only checked when the width got below.
    m_frame->SetClientSize(250, 400);
    // Waits until the new size has taken effect; the extra pumps let the layout settle before the
    // width is read.
    g_client->PumpUntil([&] { return m_frame->GetClientSize().x == 250; });
    for (int i = 0; i < 20; ++i)
        g_client->Pump();
    // The toolkit may keep the frame wider than the asked 250. This flag records whether the width
    // really fell below the panel minimum; only in that case do the hidden-panel checks apply.
    const bool narrow = m_frame->GetClientSize().x < CChessFrame::kPanelMinClientWidth;
    EXPECT_TRUE(m_frame->HandleKey(WXK_TAB, false));
    EXPECT_TRUE(m_frame->IsPanelEnabled());
    if (narrow) {
        EXPECT_FALSE(m_frame->GetGamePanel()->IsShown());
        EXPECT_FALSE(Checked(ID_MENU_PANEL));
    }
    // Widening shows it at the next size event.
    m_frame->SetClientSize(700, 500);
    // The panel is already enabled, so the size event after widening is what finally shows it.
    g_client->PumpUntil([&] { return m_frame->GetGamePanel()->IsShown(); });
    EXPECT_TRUE(m_frame->GetGamePanel()->IsShown());

    // F11 and Escape.
    EXPECT_TRUE(m_frame->HandleKey(WXK_F11, false));
    EXPECT_TRUE(m_frame->IsFullScreenMode());
    EXPECT_TRUE(m_frame->HandleKey(WXK_ESCAPE, false));
    EXPECT_FALSE(m_frame->IsFullScreenMode());
    // Escape is consumed even when there is no full screen to leave.
    EXPECT_TRUE(m_frame->HandleKey(WXK_ESCAPE, false)); // nothing to leave, still used up
    EXPECT_FALSE(m_frame->IsFullScreenMode());
    // Other keys pass on; Backspace only with Alt.
    EXPECT_FALSE(m_frame->HandleKey('A', false));
    EXPECT_FALSE(m_frame->HandleKey(WXK_BACK, false));
    // Leaving full screen may finish later than the flag changes. Waiting here means the next
    // test, which needs real focus, starts on a normal window.
    g_client->PumpUntil([&] { return !m_frame->IsFullScreen(); });
    EXPECT_EQ(CHarness::GetAssertCount(), 0);
}

TEST_F(Frame, RealKeyPressesReachTheKeyHook)
{
    // Simulated keys go to the focused window. Focusing the board canvas makes them travel through
    // the frame's key hook.
    m_frame->ExecuteCommand("VIEW_BOARD");
    m_frame->Raise();
    m_frame->GetBoardCanvas()->SetFocus();
    g_client->PumpUntil([&] { return m_frame->GetBoardCanvas()->HasFocus(); });
    bool enabled = m_frame->IsPanelEnabled();
    // These are real input events under the X server, so their effects appear only after pumping.
    // The waits compare with the saved panel state rather than a fixed value, because that state
    // is whatever earlier tests left.
    wxUIActionSimulator keys;
    keys.Char(WXK_TAB);
    ASSERT_TRUE(g_client->PumpUntil([&] { return m_frame->IsPanelEnabled() != enabled; }));
    EXPECT_EQ(m_frame->GetGamePanel()->IsShown(), !enabled);
    keys.Char(WXK_TAB);
    ASSERT_TRUE(g_client->PumpUntil([&] { return m_frame->IsPanelEnabled() == enabled; }));
    keys.Char(WXK_F2);
    ASSERT_TRUE(g_client->PumpUntil([&] { return m_frame->IsBrowserView(); }));
    keys.Char(WXK_F2);
    ASSERT_TRUE(g_client->PumpUntil([&] { return !m_frame->IsBrowserView(); }));
}

TEST_F(Frame, TheStatusBarTogglesAgainAndAgain)
{
    ASSERT_NE(m_frame->GetStatusBar(), nullptr);
    // Two rounds show that hiding and showing keep working after the first time. Each choice
    // writes "no" or "yes" to the user config at once.
    for (int round = 0; round < 2; ++round) {
        Choose(ID_MENU_STATUS_BAR);
        EXPECT_EQ(User(".preferences.view.status"), "no");
        EXPECT_FALSE(Checked(ID_MENU_STATUS_BAR));
        EXPECT_FALSE(m_frame->GetStatusBar()->IsShown());
        Choose(ID_MENU_STATUS_BAR);
        EXPECT_EQ(User(".preferences.view.status"), "yes");
        EXPECT_TRUE(Checked(ID_MENU_STATUS_BAR));
        ASSERT_NE(m_frame->GetStatusBar(), nullptr);
        EXPECT_TRUE(m_frame->GetStatusBar()->IsShown());
        EXPECT_EQ(m_frame->GetStatusBar()->GetFieldsCount(), 3);
    }
    // Whose move it is and the last move fit their fields in this font.
    wxStatusBar* bar = m_frame->GetStatusBar();
    bar->SetStatusText(" White to move", 1);
    bar->SetStatusText("e4", 2);
    // Fitting is done after setting short texts. The field widths are then compared with longer
    // texts each field may hold later, so the fields must be sized for those, not for the current
    // text.
    m_frame->FitStatusFields();
    wxRect side, last;
    ASSERT_TRUE(bar->GetFieldRect(1, side));
    ASSERT_TRUE(bar->GetFieldRect(2, last));
    EXPECT_GT(side.width, bar->GetTextExtent(" Black to move").x);
    EXPECT_GT(last.width, bar->GetTextExtent("exd8=Q#").x);
    EXPECT_EQ(CHarness::GetAssertCount(), 0);
}

TEST_F(Frame, HelpPagesOpenThroughTheLauncher)
{
    // F1 opens the contents page through the launcher; the harness records each address handed to
    // it.
    EXPECT_TRUE(m_frame->HandleKey(WXK_F1, false));
    ASSERT_TRUE(g_client->PumpUntil([] { return g_client->OpenedAddresses().size() >= 1; }));
    std::string folder = g_client->GetFolder();
    std::string escaped;
    // The expected address escapes only spaces, as %20.
    for (char c : folder)
        escaped += c == ' ' ? std::string("%20") : std::string(1, c);
    EXPECT_EQ(g_client->OpenedAddresses()[0], "file://" + escaped + "/html/english/Doc/contents.htm");
    m_app->ShowHelp("game", "StartEmailGame");
    ASSERT_TRUE(g_client->PumpUntil([] { return g_client->OpenedAddresses().size() >= 2; }));
    EXPECT_EQ(g_client->OpenedAddresses()[1], "file://" + escaped + "/html/english/Doc/game.htm#StartEmailGame");
    // A page that is not there is reported, not opened.
    int before = g_client->GetPrompt().GetCount();
    m_app->ShowHelp("no such page", nullptr);
    ASSERT_EQ(g_client->GetPrompt().GetCount(), before + 1);
    EXPECT_EQ(g_client->GetPrompt().GetQuestion(before).caption, "Help");
    EXPECT_EQ(g_client->OpenedAddresses().size(), 2u);
}

TEST_F(Frame, ClosingSavesTheWindowAndTheSettings)
{
    m_frame->SetSize(40, 30, 640, 480);
    g_client->PumpUntil([&] { return m_frame->GetSize() == wxSize(640, 480); });
    wxRect rect = m_frame->GetRect();
    // Stop runs the real close path. Everything after this reads what that path left on disk.
    g_client->Stop();
    EXPECT_FALSE(g_client->Exists("users/tester/running.marker"));
    Zorlin::CConfig saved;
    std::string text = g_client->ReadFile("users/tester/user.cfg");
    ASSERT_TRUE(saved.ReadText(text.data(), int(text.size())));
    // Compared with the rect read back after the resize, not with the asked values, since the
    // frame may not land exactly where it was asked to go.
    EXPECT_EQ(saved.GetValueOr(".preferences.window.width", ""), std::to_string(rect.width).c_str());
    EXPECT_EQ(saved.GetValueOr(".preferences.window.height", ""), std::to_string(rect.height).c_str());
    EXPECT_EQ(saved.GetValueOr(".preferences.window.x", ""), std::to_string(rect.x).c_str());
    // The view options written by the frame as it went.
    EXPECT_EQ(saved.GetValueOr(".Preferences.View.ShowCoords", ""), "no");
    EXPECT_EQ(saved.GetValueOr(".Preferences.View.ShowLastMove", ""), "yes");
    EXPECT_EQ(saved.GetValueOr(".preferences.view.status", ""), "yes");
    // The console's transcript reached its log when the frame took it along.
    std::string log = g_client->ReadFile("logs/Rookwell - Console.log");
    EXPECT_NE(log.find("App path is "), std::string::npos);
    EXPECT_EQ(CHarness::GetAssertCount(), 0);
}

} // namespace
