// One game counts once, in the running client: games end on the real board
// canvas, their Game Over windows are answered with OK, and what lands in
// the user folder is read back from the disk (user.cfg, the "played games"
// folder and its index). A game taken back past its end and played on is
// counted and kept once, by the result it ends with last, for either colour
// of the user; one taken back and never ended again keeps what it had; an
// end is announced once, and nothing of a game's end stands over the next.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "client/core/ChessApp.h"
#include "client/core/ChessFrame.h"
#include "client/core/GameEndText.h"
#include "client/core/MediaSet.h"
#include "client/dialogs/DialogIds.h"
#include "client/dialogs/GameOverDialog.h"
#include "client/view/ChessWindow.h"
#include "foundation/Config.h"
#include "foundation/File.h"
#include "foundation/Win32File.h"
#include "support/AppHarness.h"
#include "support/CanvasPlayers.h"
#include "support/ClientEnvironment.h"
#include "client/view/tests/support/GuiLeaks.h"
#include "testsupport/TempFiles.h"

using AppTest::g_client;
using AppTest::g_skip;
using namespace CanvasTest;
using Zorlin::CString;

namespace {

::testing::Environment* const g_environment = AppTest::AddClientEnvironment();

struct SCounts {
    int played = 0;
    int won = 0;
    int lost = 0;
    int drawn = 0;
    bool operator==(const SCounts& other) const
    {
        return played == other.played && won == other.won && lost == other.lost && drawn == other.drawn;
    }
};

std::ostream& operator<<(std::ostream& out, const SCounts& c)
{
    return out << "played " << c.played << ", won " << c.won << ", lost " << c.lost << ", drawn " << c.drawn;
}

SCounts operator-(const SCounts& a, const SCounts& b)
{
    return {a.played - b.played, a.won - b.won, a.lost - b.lost, a.drawn - b.drawn};
}

std::vector<CGameOverDialog*> GameOverWindows()
{
    std::vector<CGameOverDialog*> found;
    for (wxWindow* window : wxTopLevelWindows)
        if (CGameOverDialog* dialog = dynamic_cast<CGameOverDialog*>(window);
            dialog && !wxPendingDelete.Member(dialog))
            found.push_back(dialog);
    return found;
}

int ShownGameOvers()
{
    std::vector<CGameOverDialog*> all = GameOverWindows();
    return int(std::count_if(all.begin(), all.end(), [](CGameOverDialog* d) { return d->IsShown(); }));
}

class OneGameOneCount : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
        ASSERT_TRUE(g_client->OnInitResult());
        m_canvas = g_client->GetApp()->m_frame->GetChessWindow();
        ASSERT_NE(m_canvas, nullptr);
        m_before = Counts();
        m_filesBefore = PlayedFiles();
    }
    void TearDown() override
    {
        if (!g_skip.empty())
            return;
        m_canvas->ResetView(new CGame, false, true);
        g_client->PumpUntil([] { return GameOverWindows().empty(); });
    }

    // A game of the user (White or Black) against a recording opponent.
    CRecordingGame* Attach(int userColour)
    {
        CRecordingGame* game = new CRecordingGame(userColour == WHITE, userColour == BLACK, &m_log);
        game->Setup();
        game->Start();
        m_canvas->ResetView(game, false, true);
        return game;
    }
    void Play(CGame& game, std::initializer_list<const char*> sans)
    {
        for (const char* san : sans) {
            CMove move;
            ASSERT_TRUE(game.GetBoard().ParseSan(CString(san), move, true)) << san;
            ASSERT_TRUE(m_canvas->PlayMove(move, false)) << san;
        }
    }
    // 1.f3 e5 2.g4 Qh4#, and its Game Over once the end's timer has run.
    void FoolsMate(CGame& game)
    {
        Play(game, {"f3", "e5", "g4", "Qh4"});
        ASSERT_TRUE(m_canvas->HasPendingGameOver());
        m_canvas->EndOfGame();
        ASSERT_EQ(ShownGameOvers(), 1);
    }
    // The game ends without a move, as a resignation or an agreed draw does.
    void EndWithout(CGame& game, int result, const char* note, int outcome)
    {
        game.SetInPlay(false);
        game.SetResult(result);
        game.SetEndNote(note);
        m_canvas->GameOver(outcome, 0);
    }
    // OK on the one Game Over window on the screen.
    void PressOK()
    {
        std::vector<CGameOverDialog*> shown;
        for (CGameOverDialog* dialog : GameOverWindows())
            if (dialog->IsShown())
                shown.push_back(dialog);
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_TRUE(AppTest::Press(*shown[0], ID_GAMEOVER_OK));
        ASSERT_TRUE(g_client->PumpUntil([] { return GameOverWindows().empty(); }));
    }

    // The statistics in user.cfg on the disk.
    SCounts Counts()
    {
        Zorlin::CConfig user;
        Zorlin::CWin32File file(g_client->Path("users/tester/user.cfg").c_str(), Zorlin::CFile::kModeRead);
        if (file.IsOpen())
            user.Read(file);
        auto count = [&](const char* key) { return std::atoi(user.GetValueOr(key, "").GetText()); };
        return {count(".preferences.matches.played"), count(".preferences.matches.won"),
                count(".preferences.matches.lost"), count(".preferences.matches.drawn")};
    }
    std::vector<std::string> PlayedFiles()
    {
        std::vector<std::string> files = RookwellTest::ListFolder(g_client->Path("users/tester/played games"));
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const std::string& f) { return f.size() < 4 || f.substr(f.size() - 4) != ".pgn"; }),
                    files.end());
        return files;
    }
    // The games kept since the test began.
    std::vector<std::string> NewPlayedFiles()
    {
        std::vector<std::string> files;
        for (const std::string& file : PlayedFiles())
            if (std::find(m_filesBefore.begin(), m_filesBefore.end(), file) == m_filesBefore.end())
                files.push_back(file);
        return files;
    }
    std::string PlayedText(const std::string& file)
    {
        return RookwellTest::ReadWholeFile(g_client->Path("users/tester/played games/" + file));
    }
    // The files the index of the played games lists.
    std::vector<std::string> IndexedFiles()
    {
        std::vector<std::string> files;
        const std::string text = RookwellTest::ReadWholeFile(g_client->Path("users/tester/played games.idx"));
        size_t at = text.find('\n');
        while (at != std::string::npos && at + 1 < text.size()) {
            const size_t end = text.find('\n', at + 1);
            const std::string line = text.substr(at + 1, end - at - 1);
            const size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
            if (c != std::string::npos)
                files.push_back(line.substr(b + 1, c - b - 1));
            at = end;
        }
        return files;
    }
    // The one game kept since the test began, which the index lists too.
    std::string TheKeptGame()
    {
        const std::vector<std::string> kept = NewPlayedFiles();
        EXPECT_EQ(kept.size(), 1u) << ::testing::PrintToString(PlayedFiles());
        if (kept.size() != 1)
            return std::string();
        const std::vector<std::string> indexed = IndexedFiles();
        EXPECT_EQ(std::count(indexed.begin(), indexed.end(), kept[0]), 1) << ::testing::PrintToString(indexed);
        EXPECT_EQ(indexed.size(), PlayedFiles().size()) << ::testing::PrintToString(indexed);
        return PlayedText(kept[0]);
    }

    CChessWindow* m_canvas = nullptr;
    SCallLog m_log;
    SCounts m_before;
    std::vector<std::string> m_filesBefore;
};

} // namespace

TEST_F(OneGameOneCount, MatedTakenBackAndDrawnIsOneDrawnGame)
{
    CRecordingGame* game = Attach(WHITE);
    FoolsMate(*game);
    PressOK();
    EXPECT_EQ(Counts() - m_before, (SCounts{1, 0, 1, 0}));
    EXPECT_NE(TheKeptGame().find("2. g4 Qh4# 0-1"), std::string::npos);

    // Taken back past the mate, played on, and a draw agreed.
    game->TakeBackTo(2);
    Play(*game, {"d4", "Qh4"});
    EndWithout(*game, RESULT_DRAW, kEndNoteAgreed, 0);
    PressOK();
    EXPECT_EQ(Counts() - m_before, (SCounts{1, 0, 0, 1})) << "one game, counted by its last result";
    const std::string kept = TheKeptGame();
    EXPECT_NE(kept.find("1. f3 e5 2. d4 Qh4+ 1/2-1/2"), std::string::npos) << kept;
    EXPECT_NE(kept.find("[Result \"1/2-1/2\"]"), std::string::npos) << kept;
}

TEST_F(OneGameOneCount, MatingTakenBackAndResignedIsOneLostGame)
{
    CRecordingGame* game = Attach(BLACK);
    FoolsMate(*game);
    PressOK();
    EXPECT_EQ(Counts() - m_before, (SCounts{1, 1, 0, 0}));

    // The user, Black, takes the mate back, plays on and resigns.
    game->TakeBackTo(3);
    Play(*game, {"Nc6"});
    EndWithout(*game, RESULT_WHITE_WINS, kEndNoteResigned, -1);
    PressOK();
    EXPECT_EQ(Counts() - m_before, (SCounts{1, 0, 1, 0})) << "one game, counted by its last result";
    const std::string kept = TheKeptGame();
    EXPECT_NE(kept.find("1. f3 e5 2. g4 Nc6 1-0"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("Qh4#"), std::string::npos) << kept;
}

TEST_F(OneGameOneCount, AGameTakenBackAndNeverEndedAgainKeepsItsResult)
{
    CRecordingGame* game = Attach(WHITE);
    FoolsMate(*game);
    PressOK();
    game->TakeBackTo(2);
    Play(*game, {"d4"});
    // The next game takes the board; the first stays as it ended.
    game = Attach(BLACK);
    g_client->Pump();
    EXPECT_EQ(Counts() - m_before, (SCounts{1, 0, 1, 0}));
    EXPECT_NE(TheKeptGame().find("2. g4 Qh4# 0-1"), std::string::npos);

    // Another game, also one begun on the same object, is another count.
    FoolsMate(*game);
    PressOK();
    game->GetBoard().SetupStartPosition();
    m_canvas->ResetView(game, false, true);
    FoolsMate(*game);
    PressOK();
    EXPECT_EQ(Counts() - m_before, (SCounts{3, 2, 1, 0}));
    EXPECT_EQ(NewPlayedFiles().size(), 3u) << ::testing::PrintToString(PlayedFiles());
}

TEST_F(OneGameOneCount, AnEndIsAnnouncedOnceAndGoesWithItsGame)
{
    // An opponent that resigns the game it was just mated in.
    CRecordingGame* game = Attach(BLACK);
    Play(*game, {"f3", "e5", "g4", "Qh4"});
    EndWithout(*game, RESULT_BLACK_WINS, kEndNoteResigned, 1);
    EXPECT_EQ(GameOverWindows().size(), 1u) << "the mate's window only";
    m_canvas->EndOfGame();
    EXPECT_EQ(ShownGameOvers(), 1);

    // Taken back with its Game Over still open, and ended again: the later
    // end's window is the only one.
    game->TakeBackTo(3);
    Play(*game, {"Nc6"});
    EndWithout(*game, RESULT_WHITE_WINS, kEndNoteResigned, -1);
    g_client->Pump();
    EXPECT_EQ(GameOverWindows().size(), 1u);

    // Left open while another game takes the board: it goes, carried out
    // as OK would, and so does the picture of a mate.
    Attach(WHITE);
    ASSERT_TRUE(g_client->PumpUntil([] { return GameOverWindows().empty(); })) << "no Game Over over the next game";
    EXPECT_EQ(Counts() - m_before, (SCounts{1, 0, 1, 0}));
    EXPECT_EQ(NewPlayedFiles().size(), 1u);

    game = Attach(WHITE);
    Play(*game, {"f3", "e5", "g4", "Qh4"});
    m_canvas->EndOfGame();
    CMediaSet* media = g_client->GetApp()->GetMediaSet();
    ASSERT_NE(media, nullptr);
    CSplash& picture = media->GetSplash(CMediaSet::kBlackMates);
    ASSERT_NE(picture.GetWindow(), nullptr) << "the mate's picture is up";
    Attach(WHITE);
    EXPECT_TRUE(g_client->PumpUntil([&] { return !picture.GetWindow() && GameOverWindows().empty(); }))
        << "neither the picture nor the Game Over of a mate stands over the next game";
    EXPECT_EQ(Counts() - m_before, (SCounts{2, 0, 2, 0}));
}
