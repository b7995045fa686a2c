// The frame's game files on the real client in a temporary program folder
// under a private X server: games against a real engine saved and opened
// again as White and as Black, failed saves, replacing a file, saved games
// of other kinds, restored games that are already over, dropped files and
// board snapshots. The tests run in order on one running client.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <wx/filedlg.h>
#include <wx/statusbr.h>

#include "client/core/AIGame.h"
#include "client/core/ChessApp.h"
#include "client/core/ChessFrame.h"
#include "client/core/ComputerPlayer.h"
#include "client/core/EngineProcess.h"
#include "client/core/FrameDropTarget.h"
#include "client/core/GameEndText.h"
#include "client/core/GameFileRules.h"
#include "client/core/PGNGame.h"
#include "client/core/Player.h"
#include "client/core/WxText.h"
#include "client/dialogs/MenuBar.h"
#include "client/view/BoardScene.h"
#include "client/view/ChessWindow.h"
#include "client/view/GamePanel.h"
#include "client/view/MoveList.h"
#include "foundation/Config.h"
#include "foundation/Win32File.h"
#include "testsupport/DiskMounts.h"
#include "support/AppHarness.h"
#include "support/ClientEnvironment.h"
#include "client/view/tests/support/GuiLeaks.h"

using AppTest::CHarness;
using AppTest::g_client;
using AppTest::g_skip;
using Zorlin::CString;

namespace {

// Whatever game is left may go without being saved.
::testing::Environment* const g_environment =
    AppTest::AddClientEnvironment(nullptr, [](CHarness& client) {
        // Every question that reaches this responder is answered wxNO, so a question about saving
        // whatever game is left is declined and that game is dropped.
        client.GetPrompt().SetResponder([](const CScriptedPrompt::SQuestion&) {
            CScriptedPrompt::SAnswer answer;
            answer.code = wxNO;
            return answer;
        });
    });

// The engine each computer game runs and each hand-written computer save names under game.engine;
// it also ends the file name the Save dialog proposes, as " vs " plus this name.
const char* const kEngine = "Fairy-Max";

// Reads the file's bytes unchanged. A missing or unreadable file yields an empty string, because
// the stream fails and the iterator starts at its end.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes text to a new file. The temporary stream is destroyed at the end of the statement, so the
// file is closed and complete before the next line reads or opens it. A missing folder makes the
// write fail with no report.
void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Lists the entry names in the order readdir gives them, without sorting, and leaves out "." and
// "..". The tests only compare two listings of the same folder with each other. A folder that
// cannot be opened gives an empty list.
std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Runs a shell command and collects its standard output in 256-byte pieces. Error output is caught
// only when the command itself adds 2>&1. If popen fails the result is empty.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// A saved game of that type with these moves (a second apart) and further
// keys.
void WriteSavedGame(const std::string& path, const char* type, std::initializer_list<const char*> moves,
                    std::initializer_list<std::pair<const char*, const char*>> keys = {})
{
    // Builds the file as a config tree: game.type, then each extra key, then moves.#N.Move and
    // moves.#N.Time for each move. For example, {"e4", "e5"} gives moves.#0.Move=e4 and
    // moves.#1.Move=e5. The ASSERT_TRUE below can only end this helper. A caller that must stop on
    // a failed write has to check for a fatal failure itself.
    Zorlin::CConfig saved;
    saved.GetValue("game.type") = type;
    for (const auto& key : keys)
        saved.GetValue(key.first) = key.second;
    int n = 0;
    for (const char* move : moves) {
        CString frame;
        frame.AppendFormat("moves.#%d.", n++);
        saved.GetValue(frame + "Move") = move;
        saved.GetValue(frame + "Time") = "1000";
    }
    ASSERT_TRUE(saved.WriteDiskFile(CString(path.c_str()), true)) << path;
}

// A saved game against the engine, the user playing localPlayer.
void WriteComputerGame(const std::string& path, const char* localPlayer, std::initializer_list<const char*> moves)
{
    // Matches what StartComputerGame sets and ExpectRestored checks: conventional time control, 40
    // moves in 20 seconds. localPlayer is the lower-case side name that a real save writes,
    // "white" or "black".
    WriteSavedGame(path, "AIGame", moves,
                   {{"game.engine", kEngine},
                    {"game.LocalPlayer", localPlayer},
                    {"game.timecontrol.type", "conventional"},
                    {"game.timecontrol.moves", "40"},
                    {"game.timecontrol.seconds", "20"}});
}

// All tests share the single running client in g_client, so each test sees the frame and game the
// one before left behind. For example, the failed-save test expects the computer game that the
// Black test saved, and the other-kinds tests use the folder the earlier tests created.
class FrameFiles : public ::testing::Test {
protected:
    // Skips when the environment recorded a reason the client is unusable. It clears the prompt's
    // log, so question counts and the indices passed to GetQuestion start at zero in every test.
    void SetUp() override
    {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
        ASSERT_TRUE(g_client->OnInitResult());
        m_app = g_client->GetApp();
        m_frame = m_app->m_frame;
        ASSERT_NE(m_frame, nullptr);
        ASSERT_NE(Canvas(), nullptr);
        Prompt().Clear();
    }
    void TearDown() override
    {
        if (!g_skip.empty())
            return;
        // A question the test queued no answer for counts as unexpected. On any failure every
        // question asked is listed, to show which dialog appeared.
        EXPECT_EQ(Prompt().GetUnexpectedCount(), 0);
        if (HasFailure())
            for (int i = 0; i < Prompt().GetCount(); ++i)
                ADD_FAILURE() << "asked: " << Prompt().GetQuestion(i).caption.GetText() << ": "
                              << Prompt().GetQuestion(i).text.GetText();
        // The next test starts from a game that may go without a question.
        if (CGame* game = m_frame->GetGame())
            game->SetSavedPly(game->GetBoard().GetPly());
    }

    CScriptedPrompt& Prompt() { return g_client->GetPrompt(); }
    CChessWindow* Canvas() { return m_frame->GetChessWindow(); }
    CGame* Game() { return m_frame->GetGame(); }
    std::string ActiveGames() { return g_client->Path("users/tester/active games"); }
    // Builds the same wxEVT_MENU command a menu click sends and runs it synchronously through the
    // frame's handler. The menu action has finished when this returns.
    void Choose(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        m_frame->GetEventHandler()->ProcessEvent(event);
    }
    // Queues the answer for the next file dialog: the path, accepted. QueueCancelledFile queues a
    // dialog that is cancelled with no text.
    void QueueFile(const std::string& path) { Prompt().QueueText(CString(path.c_str()), true); }
    void QueueCancelledFile() { Prompt().QueueText(CString(), false); }
    // Null when nothing has been asked yet. The tests dereference it right after an action they
    // expect to ask something.
    const CScriptedPrompt::SQuestion* LastQuestion()
    {
        return Prompt().GetCount() ? &Prompt().GetQuestion(Prompt().GetCount() - 1) : nullptr;
    }

    // A game against the engine, started the way the new-game dialog does.
    CAIGame* StartComputerGame(int localColour)
    {
        // When the engine process cannot be started, the game is deleted and null is returned, and
        // every caller asserts on that. The order follows the new-game dialog: settings first,
        // then the start position and Start, then the view and the shown position, and StartGame
        // last.
        CAIGame* game = new CAIGame(localColour, kEngine);
        if (!game->IsStarted()) {
            delete game;
            return nullptr;
        }
        game->SetTimeControl(TIME_CONVENTIONAL, 40, 20);
        game->SetPondering(false);
        game->SetDepth(2);
        game->GetBoard().SetupStartPosition();
        game->Start();
        Canvas()->ResetView(game, true, false);
        m_frame->ShowPosition();
        game->StartGame();
        return game;
    }
    // Parses the SAN against the current board and plays it through the canvas, as a user move
    // would be played. Returns false when the text is not a legal move here, for example "a6" with
    // White to move, or when the canvas refuses the move.
    bool Play(const char* san)
    {
        CMove move;
        return Game()->GetBoard().ParseSan(CString(san), move, true) && Canvas()->PlayMove(move, false);
    }
    // The engine's replies arrive only while events are pumped, so this pumps until the ply
    // (counted in half-moves) reaches the target. After e4 and the engine's reply the ply is 2. It
    // returns false if PumpUntil gives up first.
    bool WaitForPly(int ply)
    {
        return g_client->PumpUntil([&] { return Game()->GetBoard().GetPly() >= ply; });
    }
    // The short move texts of the board's history, in order, for example {"e4", "e5", "Nf3"}.
    static std::vector<std::string> History(CGame& game)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < game.GetBoard().GetHistory().GetCount(); ++i)
            texts.push_back(game.GetBoard().GetHistory().GetAt(i)->m_shortText);
        return texts;
    }
    // The current position as FEN text, so two positions can be compared as strings.
    static std::string Fen(CGame& game)
    {
        CString fen;
        game.GetBoard().GetFen(fen, false);
        return fen.GetText();
    }
    // The move list's rows after the empty first one, one per half-move.
    std::vector<std::string> MoveListTexts()
    {
        std::vector<std::string> texts;
        CMoveList* list = m_frame->GetGamePanelWindow()->GetMoveList();
        // Row 0 is the empty first row. Each later row carries one half-move, in column 1 when it
        // is White's move or column 2 when it is Black's.
        for (int row = 1; row < list->GetRowCount(); ++row) {
            CString white = list->GetCellText(row, 1);
            texts.push_back((white.IsEmpty() ? list->GetCellText(row, 2) : white).GetText());
        }
        return texts;
    }

    // The state to compare a restored game against: move texts, position, and clocks in seconds,
    // with clocks[0] for White and clocks[1] for Black.
    struct SSnapshotOfGame {
        std::vector<std::string> history;
        std::string fen;
        double clocks[2];
    };
    static SSnapshotOfGame Remember(CGame& game)
    {
        return {History(game), Fen(game), {game.GetBoard().GetClock(WHITE), game.GetBoard().GetClock(BLACK)}};
    }
    // The restored game is that game again: moves, position, clocks, sides,
    // time control and the move list; it is in play and has nothing unsaved.
    void ExpectRestored(const SSnapshotOfGame& before, int localColour, const std::string& path)
    {
        // If the opened file produced a different kind of game, the cast is null and the helper
        // stops. Callers wrap it in ASSERT_NO_FATAL_FAILURE so the test stops as well.
        CAIGame* game = dynamic_cast<CAIGame*>(Game());
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(History(*game), before.history);
        EXPECT_EQ(Fen(*game), before.fen);
        for (Colour colour : {WHITE, BLACK}) {
            // Times are saved in whole milliseconds.
            double clock = game->GetBoard().GetClock(colour);
            // colour == BLACK turns the colour into index 0 or 1. The board clock is in seconds
            // and the display clock in milliseconds: a clock of 19.5 must show as 19500 ± 1.
            EXPECT_NEAR(clock, before.clocks[colour == BLACK], 0.01) << colour;
            EXPECT_NEAR(game->GetDisplayClock(colour), clock * 1000.0, 1.0) << colour;
        }
        // White has already spent time, so a clock below the 20-second period shows the saved
        // clock was used rather than a fresh period.
        EXPECT_LT(game->GetBoard().GetClock(WHITE), 20.0);
        EXPECT_EQ(game->GetLocalColour(), localColour);
        ASSERT_NE(game->GetComputerPlayer(), nullptr);
        EXPECT_EQ(game->GetComputerPlayer()->GetColour(), localColour == WHITE ? BLACK : WHITE);
        EXPECT_TRUE(game->GetPlayer(localColour)->IsLocal());
        EXPECT_FALSE(game->GetPlayer(localColour == WHITE ? BLACK : WHITE)->IsLocal());
        EXPECT_EQ(game->GetMovesPerPeriod(), 40);
        EXPECT_DOUBLE_EQ(game->GetPeriodSeconds(), 20.0);
        EXPECT_EQ(game->GetSavedPath(), path.c_str());
        EXPECT_TRUE(game->IsInPlay());
        EXPECT_EQ(game->GetResult(), RESULT_NONE);
        EXPECT_EQ(MoveListTexts(), before.history);
        EXPECT_FALSE(m_frame->IsBrowserView());
        // No new question from QueryClose means the restored game counts its current ply as saved.
        int asked = Prompt().GetCount();
        EXPECT_TRUE(game->QueryClose());
        EXPECT_EQ(Prompt().GetCount(), asked);
    }
    // End Game: the saved game goes without a question about saving.
    void EndGame()
    {
        Prompt().QueueButton(wxYES);
        Choose(ID_MENU_END_GAME);
        ASSERT_NE(Game(), nullptr);
        EXPECT_EQ(Game()->GetSettings().GetValueOr("type", ""), "Dummy");
    }
    // Null if the frame's drop target is not a CFrameDropTarget. DropTarget() is checked before
    // the drop test uses it.
    CFrameDropTarget* DropTarget() { return dynamic_cast<CFrameDropTarget*>(m_frame->GetDropTarget()); }
    // Hands the paths to the drop target as if dropped at (0, 0). The result says whether the drop
    // was taken.
    bool Drop(std::initializer_list<std::string> paths)
    {
        wxArrayString names;
        for (const std::string& path : paths)
            names.Add(ToWx(CString(path.c_str())));
        return DropTarget()->OnDropFiles(0, 0, names);
    }

    CChessApp* m_app = nullptr;
    CChessFrame* m_frame = nullptr;
};

TEST_F(FrameFiles, AGameAsWhiteComesBackWithItsPositionHistoryClocksAndSides)
{
    // The test needs a real engine process. If it does not start, the test stops here with a
    // message.
    CAIGame* game = StartComputerGame(WHITE);
    ASSERT_NE(game, nullptr) << "the engine package did not start";
    ASSERT_TRUE(Play("e4"));
    // Ply 2 means the engine has answered e4. The snapshot below is taken at ply 4, after its
    // second reply.
    ASSERT_TRUE(WaitForPly(2));
    ASSERT_TRUE(Play("Nf3"));
    ASSERT_TRUE(WaitForPly(4));
    const SSnapshotOfGame before = Remember(*game);

    // Never saved: Save asks where, proposing the players' names in the
    // active games folder; the chosen name gets its extension.
    const std::string path = ActiveGames() + "/white game.rwg";
    // The queued name has no extension. The saved path must come back with ".rwg" added, as in
    // path above.
    QueueFile(ActiveGames() + "/white game");
    ASSERT_TRUE(m_frame->SaveGame());
    const CScriptedPrompt::SQuestion* question = LastQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->kind, CScriptedPrompt::kFile);
    EXPECT_EQ(question->text, "Save game");
    EXPECT_EQ(question->file, MakeSavedGameName(game->GetPlayer(WHITE)->GetProperty("Name"), kEngine));
    EXPECT_NE(std::string(question->file.GetText()).find(" vs Fairy-Max.rwg"), std::string::npos);
    // rfind(..., 0) == 0 is a prefix test: the proposed folder starts with the active games
    // folder.
    EXPECT_EQ(std::string(question->folder.GetText()).rfind(ActiveGames(), 0), 0u) << question->folder.GetText();
    EXPECT_EQ(game->GetSavedPath(), path.c_str());
    EXPECT_EQ(game->GetSavedPly(), 4);

    // Reads the file back on its own. Keys carry a leading dot, and White's moves sit at the even
    // indices #0 and #2 because the engine's replies fill #1 and #3.
    Zorlin::CConfig saved;
    Zorlin::CWin32File file(path.c_str(), Zorlin::CFile::kModeRead);
    ASSERT_TRUE(saved.Read(file));
    EXPECT_EQ(saved.GetValueOr(".game.type", ""), "AIGame");
    EXPECT_EQ(saved.GetValueOr(".game.LocalPlayer", ""), "white");
    EXPECT_EQ(saved.GetValueOr(".game.engine", ""), kEngine);
    EXPECT_EQ(saved.GetValueOr(".moves.#0.Move", ""), "e4");
    EXPECT_EQ(saved.GetValueOr(".moves.#2.Move", ""), "Nf3");

    // The game is ended first so that Open replaces a placeholder and not the game being checked.
    EndGame();
    QueueFile(path);
    Choose(ID_MENU_OPEN_GAME);
    ASSERT_NO_FATAL_FAILURE(ExpectRestored(before, WHITE, path));
    EXPECT_EQ(LastQuestion()->text, "Select a game to open");
    // The engine was given the position: it answers the next move.
    ASSERT_TRUE(Play("d4"));
    EXPECT_TRUE(WaitForPly(6));
}

TEST_F(FrameFiles, AGameAsBlackComesBackAndTheEngineMovesOn)
{
    // The engine plays White and moves first, so ply 1 is its move. Nc6 and its reply make ply 3,
    // and Nf6 makes ply 4.
    CAIGame* game = StartComputerGame(BLACK);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(WaitForPly(1));
    ASSERT_TRUE(Play("Nc6"));
    ASSERT_TRUE(WaitForPly(3));
    ASSERT_TRUE(Play("Nf6"));
    ASSERT_EQ(game->GetBoard().GetPly(), 4);
    const SSnapshotOfGame before = Remember(*game);

    const std::string path = ActiveGames() + "/black game.rwg";
    QueueFile(path);
    // Save As always asks for a name. After it the game's saved path is the chosen file.
    Choose(ID_MENU_SAVE_GAME_AS);
    EXPECT_EQ(LastQuestion()->text, "Save game");
    EXPECT_EQ(game->GetSavedPath(), path.c_str());
    // Save after the name is known writes there without asking.
    int asked = Prompt().GetCount();
    // The second save finds a saved path already set and writes there, so the question count stays
    // the same.
    EXPECT_TRUE(m_frame->SaveGame());
    EXPECT_EQ(Prompt().GetCount(), asked);

    EndGame();
    QueueFile(path);
    Choose(ID_MENU_OPEN_GAME);
    ASSERT_NO_FATAL_FAILURE(ExpectRestored(before, BLACK, path));
    // White, the engine, is to move in the restored game.
    EXPECT_TRUE(WaitForPly(5));
}

TEST_F(FrameFiles, AFailedSaveKeepsTheOldFileAndSaysSo)
{
    // This test uses the game the previous test restored, which has a saved path.
    CGame* game = Game();
    ASSERT_NE(dynamic_cast<CAIGame*>(game), nullptr);
    const std::string path = game->GetSavedPath().GetText();
    ASSERT_FALSE(path.empty());
    // Saving first makes the file hold the current game. The file must be over 400 bytes so that a
    // 300-byte limit is sure to cut the next write short.
    ASSERT_TRUE(m_frame->SaveGame());
    const std::string old = ReadAll(path);
    ASSERT_GT(old.size(), 400u);
    std::vector<std::string> folderBefore = ListFolder(ActiveGames());
    const int savedPly = game->GetSavedPly();
    // A pawn move for whichever side is to move adds one unsaved ply, so the failed save has
    // something to lose.
    ASSERT_TRUE(Play(game->GetBoard().GetSideToMove() == BLACK ? "a6" : "a3"));

    // Files may not grow past 300 bytes while saving.
    struct rlimit limit;
    // Only the soft limit is lowered, so the original limit can be restored afterwards. SIGXFSZ is
    // ignored so that a write past the limit fails with an error instead of killing this process,
    // which is also the client's process. Both are restored straight after the save.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    struct rlimit small = limit;
    small.rlim_cur = 300;
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The OK answers the error box the failed save is expected to show.
    Prompt().QueueButton(wxOK);
    bool saved = m_frame->SaveGame();
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved);
    EXPECT_EQ(Prompt().CountText(("Could not save!\n\n" + path +
                                  "\n\nThe file is larger than the disk can hold in one file.")
                                     .c_str()),
              1);
    EXPECT_EQ(LastQuestion()->caption, "Save");
    EXPECT_EQ(LastQuestion()->style & wxICON_ERROR, wxICON_ERROR);
    EXPECT_EQ(ReadAll(path), old);
    // The folder listing is unchanged, so a failed write did not leave a half-written file next to
    // the old one.
    EXPECT_EQ(ListFolder(ActiveGames()), folderBefore) << "no temporary file stays behind";
    EXPECT_EQ(game->GetSavedPath(), path.c_str());
    EXPECT_EQ(game->GetSavedPly(), savedPly);

    // The unsaved move is still there to save: the close question asks.
    Prompt().QueueButton(wxCANCEL);
    EXPECT_FALSE(game->QueryClose());
    EXPECT_EQ(Prompt().GetUnexpectedCount(), 0);
    EXPECT_EQ(Prompt().CountText("Do you wish to save the current game?"), 1);
    // With room again the same Save succeeds.
    EXPECT_TRUE(m_frame->SaveGame());
    EXPECT_NE(ReadAll(path), old);
    EXPECT_EQ(game->GetSavedPly(), game->GetBoard().GetPly());
}

// Ctrl-S onto a stick: a write-protected one, a full one and one pulled
// out each say so, and the game keeps its unsaved moves.
TEST_F(FrameFiles, ASaveOntoAStickNamesWhatHappenedToTheDisk)
{
    using RookwellTest::CMountedDisk;
    // Each case pairs a disk kind with the cause the error message must end with. The full and
    // pulled-out cases use the same kind and differ only in what is done to the disk before the
    // save.
    struct SCase {
        const char* name;
        CMountedDisk::EKind kind;
        const char* cause;
    };
    const SCase cases[] = {
        {"write-protected", CMountedDisk::EKind::kReadOnly, "The disk is read-only."},
        {"full", CMountedDisk::EKind::kFatOpenToRead, "The disk is full."},
        {"pulled out", CMountedDisk::EKind::kFatOpenToRead,
         "Its folder is no longer there: the disk may have been removed."},
    };
    CGame* game = Game();
    // The saved path and ply are remembered so the path can be put back after the loop for the
    // tests that follow.
    const CString kept = game->GetSavedPath();
    const int savedPly = game->GetSavedPly();
    for (const SCase& each : cases) {
        SCOPED_TRACE(each.name);
        CMountedDisk disk(each.kind, 1024);
        // Without the mount support needed here, the test is skipped.
        if (!disk.Available())
            GTEST_SKIP() << disk.Problem();
        ASSERT_TRUE(disk.Mounted()) << disk.Problem();
        // The read-only disk cannot be written through its mount, so its games folder is made in
        // Source(). The save is still aimed at Path(), where that folder appears.
        const std::string content = each.kind == CMountedDisk::EKind::kReadOnly ? disk.Source() : disk.Path();
        ASSERT_EQ(mkdir((content + "/games").c_str(), 0755), 0);
        const std::string path = disk.Path() + "/games/club night.rwg";
        // Setting the saved path makes SaveGame write straight to that file without a dialog.
        game->SetSavedPath(path.c_str());
        if (std::string(each.name) == "full") {
            ASSERT_TRUE(disk.Fill());
        }
        if (std::string(each.name) == "pulled out") {
            ASSERT_TRUE(disk.Pull());
        }
        Prompt().QueueButton(wxOK);
        EXPECT_FALSE(m_frame->SaveGame());
        // The message is "Could not save!", the path, then the case's cause, with a blank line
        // between the parts.
        EXPECT_EQ(LastQuestion()->text, ("Could not save!\n\n" + path + "\n\n" + each.cause).c_str());
        EXPECT_EQ(LastQuestion()->caption, "Save");
        EXPECT_EQ(game->GetSavedPly(), savedPly);
    }
    game->SetSavedPath(kept);
}

TEST_F(FrameFiles, AnotherGamesFileIsReplacedOnlyAfterAsking)
{
    CGame* game = Game();
    const std::string own = game->GetSavedPath().GetText();
    const std::string other = ActiveGames() + "/Ann vs Bob.rwg";
    // A file with other content holds the name chosen below, so the replace question must appear.
    WriteAll(other, "not to be lost\n");

    // No: back to the dialog, which is then cancelled.
    QueueFile(other);
    Prompt().QueueButton(wxNO);
    QueueCancelledFile();
    Choose(ID_MENU_SAVE_GAME_AS);
    EXPECT_EQ(Prompt().CountText("Ann vs Bob.rwg already exists.\n\nDo you want to replace it?"), 1);
    EXPECT_EQ(Prompt().GetQuestion(1).caption, "Save As");
    EXPECT_EQ(Prompt().GetQuestion(2).kind, CScriptedPrompt::kFile);
    EXPECT_EQ(ReadAll(other), "not to be lost\n");
    EXPECT_EQ(game->GetSavedPath(), own.c_str());

    // The game's own file is written over without a question.
    Prompt().Clear();
    // Choosing the game's own file asks nothing beyond the file dialog itself, so exactly one
    // question is counted.
    QueueFile(own);
    Choose(ID_MENU_SAVE_GAME_AS);
    EXPECT_EQ(Prompt().GetCount(), 1);

    // Yes: replaced, and the game now lives there.
    Prompt().Clear();
    QueueFile(other);
    Prompt().QueueButton(wxYES);
    Choose(ID_MENU_SAVE_GAME_AS);
    EXPECT_NE(ReadAll(other).find("AIGame"), std::string::npos);
    EXPECT_EQ(game->GetSavedPath(), other.c_str());

    // A new game that is cancelled in the dialog: false, nothing written.
    game->SetSavedPath(CString());
    std::vector<std::string> before = ListFolder(ActiveGames());
    Prompt().Clear();
    QueueCancelledFile();
    EXPECT_FALSE(m_frame->SaveGame());
    EXPECT_EQ(ListFolder(ActiveGames()), before);
    EXPECT_TRUE(game->GetSavedPath().IsEmpty());
}

TEST_F(FrameFiles, SavedGamesOfOtherKindsAndBrokenFiles)
{
    CGame* current = Game();
    ASSERT_NE(current, nullptr);
    const std::string currentFen = Fen(*current);
    const std::string folder = g_client->Path("other");
    // The path is quoted for the shell because the client's paths may contain spaces.
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);

    // Same game object and same position: a refused file left the current game alone.
    auto expectUnchanged = [&](const char* what) {
        EXPECT_EQ(Game(), current) << what;
        EXPECT_EQ(Fen(*Game()), currentFen) << what;
    };

    Prompt().QueueButton(wxOK);
    m_frame->OpenGameFile(CString((folder + "/missing.rwg").c_str()));
    EXPECT_EQ(Prompt().CountText("Could not open the game file."), 1);
    EXPECT_EQ(LastQuestion()->caption, "Open");
    expectUnchanged("missing");

    // Two closing braces too many, with CRLF line ends, make a file that cannot be read as a
    // config.
    WriteAll(folder + "/broken.rwg", "game=\r\n{\r\n\ttype= AIGame\r\n}\r\n}\r\n}\r\n");
    Prompt().QueueButton(wxOK);
    m_frame->OpenGameFile(CString((folder + "/broken.rwg").c_str()));
    EXPECT_EQ(Prompt().CountText("Could not read the game file."), 1);
    expectUnchanged("broken");

    // A saved game cut short anywhere is refused, and the file stays as it
    // was (the next Save cannot write a shorter game over it).
    WriteComputerGame(folder + "/long.rwg", "white",
                      {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7", "Re1", "b5"});
    const std::string long_ = ReadAll(folder + "/long.rwg");
    // The file is cut at a quarter, half and three quarters of its length, and 3 bytes short of
    // its end. An 800-byte file would be cut at 200, 400, 600 and 797 bytes.
    for (size_t cut : {long_.size() / 4, long_.size() / 2, long_.size() * 3 / 4, long_.size() - 3}) {
        const std::string part = long_.substr(0, cut);
        WriteAll(folder + "/cut.rwg", part);
        const int before = Prompt().CountText("Could not read the game file.");
        Prompt().QueueButton(wxOK);
        m_frame->OpenGameFile(CString((folder + "/cut.rwg").c_str()));
        EXPECT_EQ(Prompt().CountText("Could not read the game file."), before + 1) << "cut at " << cut;
        // The refused file keeps the bytes it was written with.
        EXPECT_EQ(ReadAll(folder + "/cut.rwg"), part);
        expectUnchanged("cut");
    }

    WriteSavedGame(folder + "/banana.rwg", "Banana", {"e4"});
    Prompt().QueueButton(wxOK);
    m_frame->OpenGameFile(CString((folder + "/banana.rwg").c_str()));
    EXPECT_EQ(Prompt().CountText("Don't recognise a 'Banana' game type.\n\nVersion mis-match?"), 1);
    EXPECT_EQ(LastQuestion()->style & wxICON_ERROR, wxICON_ERROR);
    expectUnchanged("unknown type");

    WriteSavedGame(folder + "/network.rwg", "NetworkGame", {"e4"});
    Prompt().QueueButton(wxOK);
    m_frame->OpenGameFile(CString((folder + "/network.rwg").c_str()));
    EXPECT_EQ(Prompt().CountText("To restore this game please host or join a network game first.\n"), 1);
    EXPECT_STREQ(LastQuestion()->caption.GetText(), "Network Game");
    expectUnchanged("network game");

    // Viewed kinds replace the current game with a viewed one.
    const std::initializer_list<const char*> moves = {"e4", "e5", "Qh5", "Nc6", "Bc4", "Nf6", "Qxf7#"};
    // Tags.White and Tags.Black reach the viewed game as its White and Black tags.
    WriteSavedGame(folder + "/email.rwg", "EmailGame", moves, {{"Tags.White", "Ann"}, {"Tags.Black", "Bob"}});
    Prompt().QueueButton(wxOK);
    m_frame->OpenGameFile(CString((folder + "/email.rwg").c_str()));
    EXPECT_EQ(Prompt().CountText(
                  "You can only view a saved email game.\n\nTo respond, open the last '.rwf' file you were sent."),
              1);
    // After the message, the email game is shown as a viewer game that cannot be played on.
    CPGNGame* viewed = dynamic_cast<CPGNGame*>(Game());
    ASSERT_NE(viewed, nullptr);
    EXPECT_FALSE(viewed->IsInPlay());
    EXPECT_EQ(History(*viewed), (std::vector<std::string>{"e4", "e5", "Qh5", "Nc6", "Bc4", "Nf6", "Qxf7#"}));
    EXPECT_STREQ(viewed->GetTags()["White"].GetText(), "Ann");
    EXPECT_EQ(MoveListTexts(), History(*viewed));
    EXPECT_FALSE(m_frame->IsBrowserView());

    // This kind opens as a viewed game without any question. It is a new game object whose ply is
    // 7, one for each move written.
    WriteSavedGame(folder + "/online.rwg", "gridmoorgame", moves);
    int asked = Prompt().GetCount();
    m_frame->OpenGameFile(CString((folder + "/online.rwg").c_str()));
    EXPECT_EQ(Prompt().GetCount(), asked);
    ASSERT_NE(dynamic_cast<CPGNGame*>(Game()), nullptr);
    EXPECT_NE(Game(), viewed);
    EXPECT_EQ(Game()->GetBoard().GetPly(), 7);
}

TEST_F(FrameFiles, RestoredGamesThatWereOverAreNotPlayedOn)
{
    const std::string folder = g_client->Path("other");
    // f3 e5 g4 Qh4# ends in mate after four plies, so the saved game is already over with Black
    // winning.
    WriteComputerGame(folder + "/mated.rwg", "white", {"f3", "e5", "g4", "Qh4#"});
    m_frame->OpenGameFile(CString((folder + "/mated.rwg").c_str()));
    CAIGame* mated = dynamic_cast<CAIGame*>(Game());
    ASSERT_NE(mated, nullptr);
    EXPECT_EQ(mated->GetResult(), RESULT_BLACK_WINS);
    EXPECT_FALSE(mated->IsInPlay());
    EXPECT_EQ(History(*mated).back(), "Qh4#");
    EXPECT_EQ(MoveListTexts().size(), 4u);

    // Only shown: the engine is not started for a finished game, and the
    // result is told.
    ASSERT_NE(mated->GetComputerPlayer(), nullptr);
    EXPECT_FALSE(mated->GetComputerPlayer()->GetEngineProcess()->IsRunning());
    // The status text for the mate is built the same way the frame builds it. The empty third
    // argument stands for the end word, which is "resigns" in the resignation case below.
    const CString mateWords = GameEndText(mated->GetBoard(), RESULT_BLACK_WINS, "");
    ASSERT_FALSE(mateWords.IsEmpty());
    EXPECT_EQ(FromWx(m_frame->GetStatusBar()->GetStatusText(0)), mateWords);
    // Saved again, it keeps its result and opens finished once more.
    ASSERT_TRUE(m_frame->SaveGame());
    Zorlin::CConfig resaved;
    const std::string resavedText = ReadAll(folder + "/mated.rwg");
    ASSERT_TRUE(resaved.ReadText(resavedText.data(), int(resavedText.size())));
    EXPECT_EQ(resaved.GetValueOr(".game.result", ""), "0-1");
    m_frame->OpenGameFile(CString((folder + "/mated.rwg").c_str()));
    CAIGame* again = dynamic_cast<CAIGame*>(Game());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, mated);
    EXPECT_EQ(again->GetResult(), RESULT_BLACK_WINS);
    EXPECT_FALSE(again->IsInPlay());
    EXPECT_FALSE(again->GetComputerPlayer()->GetEngineProcess()->IsRunning());
    // Play goes on from a reset: then the engine starts.
    Prompt().QueueButton(wxYES);
    Choose(ID_MENU_RESET_GAME);
    EXPECT_TRUE(Game()->IsInPlay());
    EXPECT_TRUE(again->GetComputerPlayer()->GetEngineProcess()->IsRunning());

    // A resignation leaves nothing on the board: the file's result stands.
    WriteSavedGame(folder + "/resigned.rwg", "AIGame", {"e4", "e5", "Nf3"},
                   {{"game.engine", kEngine}, {"game.LocalPlayer", "white"}, {"game.result", "1-0"},
                    {"game.end", "resigns"}});
    m_frame->OpenGameFile(CString((folder + "/resigned.rwg").c_str()));
    CAIGame* resigned = dynamic_cast<CAIGame*>(Game());
    ASSERT_NE(resigned, nullptr);
    EXPECT_EQ(resigned->GetResult(), RESULT_WHITE_WINS);
    EXPECT_FALSE(resigned->IsInPlay());
    EXPECT_FALSE(resigned->GetComputerPlayer()->GetEngineProcess()->IsRunning());
    EXPECT_EQ(FromWx(m_frame->GetStatusBar()->GetStatusText(0)),
              GameEndText(resigned->GetBoard(), RESULT_WHITE_WINS, "resigns"));
    // Thirty pumps give the engine the chance to move. A ply still at 3 shows it never did.
    for (int i = 0; i < 30; ++i)
        g_client->Pump();
    EXPECT_EQ(resigned->GetBoard().GetPly(), 3) << "Black, the engine, never moves in it";

    // The knights' dance: the start position three more times, White to move.
    WriteComputerGame(folder + "/repeated.rwg", "black",
                      {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1", "Ng8"});
    m_frame->OpenGameFile(CString((folder + "/repeated.rwg").c_str()));
    CAIGame* drawn = dynamic_cast<CAIGame*>(Game());
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->GetResult(), RESULT_DRAW);
    EXPECT_FALSE(drawn->IsInPlay());
    // JudgeRestoredGame gives the status the frame is expected to show for this ended board.
    SRestoredEnd end = JudgeRestoredGame(drawn->GetBoard());
    ASSERT_FALSE(end.status.IsEmpty());
    ASSERT_NE(m_frame->GetStatusBar(), nullptr);
    EXPECT_EQ(FromWx(m_frame->GetStatusBar()->GetStatusText(0)), end.status);
    // The engine, White, is never asked to move in it.
    for (int i = 0; i < 30; ++i)
        g_client->Pump();
    EXPECT_EQ(drawn->GetBoard().GetPly(), 12);

    // A game still open clears the status field.
    WriteComputerGame(folder + "/open.rwg", "white", {"e4", "e5"});
    m_frame->OpenGameFile(CString((folder + "/open.rwg").c_str()));
    ASSERT_NE(dynamic_cast<CAIGame*>(Game()), nullptr);
    EXPECT_TRUE(Game()->IsInPlay());
    EXPECT_NE(FromWx(m_frame->GetStatusBar()->GetStatusText(0)), end.status);
}

TEST_F(FrameFiles, DroppedFilesGoWhereTheirKindBelongs)
{
    ASSERT_NE(DropTarget(), nullptr);
    const std::string folder = g_client->Path("dropped");
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    // The upper-case .PGN name is still taken as a PGN file, as the later drops show. The file's
    // content is copied from the test data.
    const std::string pgn = folder + "/GAME.PGN";
    WriteAll(pgn, ReadAll(ROOKWELL_TESTDATA "/pgn/kasparov-deep-blue-1997.pgn"));
    // A file with no extension and a .txt file give two names of no kind that can be opened.
    WriteAll(folder + "/noext", "x");
    WriteAll(folder + "/notes.txt", "x");

    // An AI game in play with a move not saved yet.
    WriteComputerGame(folder + "/open.rwg", "white", {"e4", "e5"});
    ASSERT_TRUE(Drop({folder + "/open.rwg"}));
    CAIGame* game = dynamic_cast<CAIGame*>(Game());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->GetSavedPath(), (folder + "/open.rwg").c_str());
    // One move after opening leaves the game with unsaved play.
    ASSERT_TRUE(Play("Nf3"));
    Prompt().Clear();

    // Two files at once, and files of no known kind, are refused without any question and leave
    // the game alone.
    EXPECT_FALSE(Drop({pgn, folder + "/open.rwg"}));
    EXPECT_FALSE(Drop({folder + "/noext"}));
    EXPECT_FALSE(Drop({folder + "/notes.txt"}));
    EXPECT_EQ(Prompt().GetCount(), 0);
    EXPECT_EQ(Game(), game);

    // Like Open, a drop asks about the unsaved move first; Cancel keeps it.
    Prompt().QueueButton(wxCANCEL);
    EXPECT_TRUE(Drop({pgn}));
    EXPECT_EQ(Prompt().CountText("Do you wish to save the current game?"), 1);
    EXPECT_EQ(Game(), game);
    Prompt().QueueButton(wxCANCEL);
    EXPECT_TRUE(Drop({folder + "/open.rwg"}));
    EXPECT_EQ(Prompt().CountText("Do you wish to save the current game?"), 2);
    EXPECT_EQ(Game(), game);

    // No: the PGN file is shown in the viewer game.
    Prompt().Clear();
    // No discards the unsaved move, and the PGN file opens. The test file holds 6 games.
    Prompt().QueueButton(wxNO);
    EXPECT_TRUE(Drop({pgn}));
    CPGNGame* viewed = dynamic_cast<CPGNGame*>(Game());
    ASSERT_NE(viewed, nullptr);
    EXPECT_GT(viewed->GetBoard().GetPly(), 10);
    EXPECT_EQ(viewed->GetGameCount(), 6);
    EXPECT_EQ(Prompt().GetUnexpectedCount(), 0);

    // A viewed game is not in play: the saved game opens at once.
    Prompt().Clear();
    // The viewer game is not in play, so the saved game opens with no question at all.
    EXPECT_TRUE(Drop({folder + "/open.rwg"}));
    ASSERT_NE(dynamic_cast<CAIGame*>(Game()), nullptr);
    EXPECT_EQ(History(*Game()), (std::vector<std::string>{"e4", "e5"}));
    EXPECT_EQ(Prompt().GetCount(), 0);

    // A transport file goes to the application's dispatch, which speaks for
    // itself; the frame opens nothing of its own.
    CGame* before = Game();
    WriteAll(folder + "/turn.RWF", "not an archive");
    // The responder answers Cancel to any question that offers Cancel and OK to the rest, so the
    // dispatch's own questions end without waiting. It is removed again once the drop returns.
    Prompt().SetResponder([](const CScriptedPrompt::SQuestion& question) {
        CScriptedPrompt::SAnswer answer;
        answer.code = question.style & wxCANCEL ? wxCANCEL : wxOK;
        return answer;
    });
    EXPECT_TRUE(Drop({folder + "/turn.RWF"}));
    Prompt().SetResponder(nullptr);
    EXPECT_GE(Prompt().GetCount(), 1);
    // Neither of the frame's own open errors appears, because the transport file is handled by the
    // application's dispatch.
    EXPECT_EQ(Prompt().CountText("Could not open the game file."), 0);
    EXPECT_EQ(Prompt().CountText("Could not open PGN file."), 0);
    EXPECT_EQ(Game(), before);
}

// Yes to the question a drop asks saves the game in play through the save
// dialog before the file replaces it; a save dialog cancelled keeps it.
TEST_F(FrameFiles, YesToADroppedFilesQuestionSavesTheGameInPlayFirst)
{
    const std::string pgn = g_client->Path("dropped/yes.pgn");
    // A small PGN game of three plies whose moves can be checked after it opens.
    WriteAll(pgn, "[White \"Ann\"]\n[Black \"Bob\"]\n\n1. d4 d5 2. c4 1-0\n");
    CAIGame* game = StartComputerGame(WHITE);
    ASSERT_NE(game, nullptr) << "the engine package did not start";
    ASSERT_TRUE(Play("e4"));
    ASSERT_TRUE(WaitForPly(2));
    const std::vector<std::string> played = History(*game);

    Prompt().Clear();
    // Yes to saving, then a cancelled save dialog: the drop is taken, but the game in play stays.
    Prompt().QueueButton(wxYES);
    QueueCancelledFile();
    EXPECT_TRUE(Drop({pgn}));
    EXPECT_EQ(Prompt().CountText("Do you wish to save the current game?"), 1);
    EXPECT_EQ(Game(), game) << "the save was cancelled: the game stays";

    const std::string kept = ActiveGames() + "/kept before the drop.rwg";
    Prompt().Clear();
    // Yes and a file name. That makes two questions, the save question and the file dialog, and
    // the game is written before the PGN replaces it.
    Prompt().QueueButton(wxYES);
    QueueFile(kept);
    EXPECT_TRUE(Drop({pgn}));
    ASSERT_EQ(Prompt().GetCount(), 2);
    EXPECT_EQ(Prompt().GetQuestion(1).kind, CScriptedPrompt::kFile);
    Zorlin::CConfig saved;
    const std::string text = ReadAll(kept);
    ASSERT_TRUE(saved.ReadText(text.c_str(), int(text.size()))) << kept;
    EXPECT_EQ(std::string(saved.GetValueOr(".game.type", "").GetText()), "AIGame");
    EXPECT_EQ(std::string(saved.GetValueOr(".moves.#0.move", "").GetText()), played[0]);
    EXPECT_EQ(std::string(saved.GetValueOr(".moves.#1.move", "").GetText()), played[1]);
    CPGNGame* viewed = dynamic_cast<CPGNGame*>(Game());
    ASSERT_NE(viewed, nullptr);
    EXPECT_EQ(History(*viewed), (std::vector<std::string>{"d4", "d5", "c4"}));
}

TEST_F(FrameFiles, OpenRwfAsksOnTheDesktopAndHandsTheFileToTheDispatch)
{
    CGame* before = Game();
    // A cancelled dialog leaves just one question to check: its text, the must-exist flag, and a
    // start folder under HOME (a prefix test).
    QueueCancelledFile();
    Choose(ID_MENU_OPEN_TRANSPORT_FILE);
    ASSERT_EQ(Prompt().GetCount(), 1);
    EXPECT_STREQ(LastQuestion()->text.GetText(), "Select a RWF file to open");
    EXPECT_EQ(LastQuestion()->style & wxFD_FILE_MUST_EXIST, wxFD_FILE_MUST_EXIST);
    EXPECT_EQ(std::string(LastQuestion()->folder.GetText()).rfind(getenv("HOME"), 0), 0u)
        << LastQuestion()->folder.GetText();

    const std::string path = g_client->Path("dropped/menu.rwf");
    WriteAll(path, "not an archive");
    Prompt().Clear();
    QueueFile(path);
    // The responder lets the dispatch's questions end on their own: Cancel where it is offered, OK
    // otherwise.
    Prompt().SetResponder([](const CScriptedPrompt::SQuestion& question) {
        CScriptedPrompt::SAnswer answer;
        answer.code = question.style & wxCANCEL ? wxCANCEL : wxOK;
        return answer;
    });
    Choose(ID_MENU_OPEN_TRANSPORT_FILE);
    Prompt().SetResponder(nullptr);
    // The dispatch speaks for itself about a file it cannot use.
    EXPECT_GE(Prompt().GetCount(), 2);
    EXPECT_EQ(Game(), before);
}

TEST_F(FrameFiles, ABoardSnapshotIsABitmapOfTheBoard)
{
    const std::string folder = g_client->Path("snapshots");
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);

    // Cancelled: nothing is grabbed or written.
    QueueCancelledFile();
    Choose(ID_MENU_SAVE_SNAPSHOT);
    EXPECT_EQ(Prompt().GetCount(), 1);
    EXPECT_EQ(LastQuestion()->text, "Save Screen Image");
    EXPECT_TRUE(ListFolder(folder).empty());

    // The board view replaces the browser and must be on screen before it can be grabbed. The
    // extra pumps let the pending events run.
    m_frame->ShowBrowser(false, true);
    ASSERT_TRUE(g_client->PumpUntil([&] { return Canvas()->IsShownOnScreen(); }));
    for (int i = 0; i < 20; ++i)
        g_client->Pump();
    CBoardScene* scene = dynamic_cast<CBoardScene*>(Canvas()->GetScene());
    ASSERT_NE(scene, nullptr);

    // No extension: the bitmap's is added.
    Prompt().Clear();
    QueueFile(folder + "/board");
    Choose(ID_MENU_SAVE_SNAPSHOT);
    EXPECT_EQ(Prompt().GetCount(), 1) << (Prompt().GetCount() > 1 ? LastQuestion()->text.GetText() : "");
    const std::string bitmap = folder + "/board.bmp";
    SWindowRect rect;
    // SnapshotRect gives the size the bitmap must have. The identify tool reports format, width
    // and height, for example "BMP3 400 400".
    ASSERT_TRUE(scene->GetGeometry().SnapshotRect(rect));
    EXPECT_EQ(RunCommand("identify -format '%m %w %h' '" + bitmap + "' 2>&1"),
              "BMP3 " + std::to_string(rect.width) + " " + std::to_string(rect.height));
    // A real picture of the board, not an empty one.
    EXPECT_GT(std::atoi(RunCommand("identify -format '%k' '" + bitmap + "' 2>&1").c_str()), 16);

    // A name whose kind no codec writes: the warning, and no file.
    Prompt().Clear();
    // The warning is answered with OK. Afterwards the folder still holds only board.bmp.
    QueueFile(folder + "/board.txt");
    Prompt().QueueButton(wxOK);
    Choose(ID_MENU_SAVE_SNAPSHOT);
    EXPECT_EQ(Prompt().CountText("Could not write image."), 1);
    EXPECT_EQ(LastQuestion()->caption, "Screenshot");
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"board.bmp"});

    // An existing picture is replaced only after asking.
    const std::string old = ReadAll(bitmap);
    Prompt().Clear();
    // The answers are used in order: pick the existing bitmap, No to replacing it, then cancel the
    // dialog that opens again. The old bytes stay.
    QueueFile(bitmap);
    Prompt().QueueButton(wxNO);
    QueueCancelledFile();
    Choose(ID_MENU_SAVE_SNAPSHOT);
    EXPECT_EQ(Prompt().CountText("board.bmp already exists.\n\nDo you want to replace it?"), 1);
    EXPECT_EQ(ReadAll(bitmap), old);
}

} // namespace

TEST_F(FrameFiles, AGameInPlayIsKeptWithoutAskingWhenTheSessionEnds)
{
    // A game freshly started has no saved path, so keeping it has to choose a file name by itself.
    CAIGame* game = StartComputerGame(WHITE);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->GetSavedPath().IsEmpty());
    // The stem is the name the save question would offer, placed in the active games folder.
    // Writing a file at stem.rwg makes that name taken.
    const std::string stem = ActiveGames() + "/" + MakeSavedGameName(*game, "").GetText();
    // The name the save question offers already holds another game.
    WriteAll(stem + ".rwg", "another game");
    ASSERT_TRUE(Play("e4"));

    // KeepUnsavedGame saves without asking and does not overwrite the taken name. It picks the
    // next free one instead, so "X vs Y.rwg" being taken gives "X vs Y (2).rwg".
    EXPECT_TRUE(m_frame->KeepUnsavedGame());
    EXPECT_EQ(Prompt().GetCount(), 0) << "nothing is asked";
    EXPECT_EQ(ReadAll(stem + ".rwg"), "another game");
    EXPECT_EQ(std::string(game->GetSavedPath().GetText()), stem + " (2).rwg");
    const std::string kept = ReadAll(game->GetSavedPath().GetText());
    Zorlin::CConfig saved;
    ASSERT_TRUE(saved.ReadText(kept.c_str(), int(kept.size())));
    EXPECT_EQ(std::string(saved.GetValueOr(".game.type", "").GetText()), "AIGame");
    EXPECT_EQ(game->GetSavedPly(), game->GetBoard().GetPly());
    // The kept game's saved ply equals its ply, so closing it asks nothing.
    EXPECT_TRUE(game->QueryClose()) << "kept: the close asks nothing more";

    // Kept under its own name from then on.
    ASSERT_TRUE(WaitForPly(2));
    ASSERT_TRUE(Play("d4"));
    EXPECT_TRUE(m_frame->KeepUnsavedGame());
    EXPECT_EQ(std::string(game->GetSavedPath().GetText()), stem + " (2).rwg");
    EXPECT_FALSE(std::ifstream(stem + " (3).rwg").good());
    // Ending the game leaves the placeholder game for whatever runs after this test.
    EndGame();
}
