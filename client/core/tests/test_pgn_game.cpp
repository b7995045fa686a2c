// The PGN viewer game and the PGN and FEN commands against a recording
// frame and board under a private X server: real PGN files opened and
// stepped through (positions checked against chess.js), garbage and
// truncated text refused with the current game kept, copy and paste
// through the real clipboard, the export commands' questions and failures.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/html/htmlwin.h>
#include <wx/weakref.h>

#include "client/core/PGNGame.h"
#include "client/core/GameFileRules.h"
#include "client/core/PgnCommands.h"
#include "client/core/Prompt.h"
#include "client/core/WxText.h"
#include "client/dialogs/HtmlMessageBox.h"
#include "client/dialogs/PgnGameList.h"
#include "client/dialogs/PgnViewerDialog.h"
#include "client/dialogs/tests/support/FakeBoard.h"
#include "client/dialogs/tests/support/GuiTest.h"
#include "foundation/MemFile.h"

using Zorlin::CString;

namespace {

// Runs the PGN and FEN commands and the PGN viewer against a fake board and a scripted prompt in a
// GUI test harness, then checks the board's game, the questions asked and what ends up on the
// clipboard or on disk. SetUp puts a plain five-ply game on the board. Any command that refuses
// its input must leave that game in place, which ExpectRefused checks. Positions from opened files
// are compared with chess.js, run through node by a helper script. Arguments for the shell are
// single-quoted by Quote. TearDown pumps pending deletions so that a viewer outliving its game
// fails the test.
std::string Quote(const std::string& s)
{
    std::string out = "'";
    // Each embedded quote, as in it's, becomes it'\''s: this closes the quote, adds a
    // backslash-escaped quote and reopens the quote, so the shell still reads one word.
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// chess.js's FEN before the first move and after each one; empty when node
// or chess.js is missing.
std::vector<std::string> OracleFens(const std::vector<std::string>& sans)
{
    std::vector<std::string> fens;
    const std::string module = std::string(ROOKWELL_ORACLE) + "/chess.js";
    // Both a readable package.json and a working node are required. Otherwise the empty result
    // tells callers to skip the oracle check.
    if (access((module + "/package.json").c_str(), R_OK) != 0 || std::system("node --version >/dev/null 2>&1") != 0)
        return fens;
    // The helper script gets the module folder first and then each move as its own quoted
    // argument.
    std::string command = "node " + Quote(std::string(ROOKWELL_SOURCE) + "/client/core/tests/support/fen_oracle.js") +
                          " " + Quote(module);
    for (const std::string& san : sans)
        command += " " + Quote(san);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return fens;
    std::string out;
    char block[4096];
    size_t n;
    // The whole output is read in 4 KB blocks before it is split, so a long game's FENs are not
    // cut at a block edge.
    while ((n = fread(block, 1, sizeof block, pipe)) > 0)
        out.append(block, n);
    pclose(pipe);
    std::istringstream lines(out);
    std::string line;
    // One FEN per output line, so a good run gives one line more than there are moves: the start
    // position plus one after each move. Callers assert that count, which catches a script that
    // stopped early.
    while (std::getline(lines, line))
        fens.push_back(line);
    return fens;
}

std::string Fen(const CChessBoard& board)
{
    CString fen;
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions that
    // return void.
    EXPECT_TRUE(board.GetFen(fen, false));
    return fen.GetText();
}

// Ours and chess.js's FEN agree: chess.js names an en passant square only
// when a pawn can take there, ours after every double step.
::testing::AssertionResult SameFen(const std::string& ours, const std::string& theirs)
{
    std::istringstream a(ours), b(theirs);
    std::vector<std::string> fa, fb;
    std::string field;
    // Fields are split on whitespace. Anything other than exactly six fields on either side fails
    // the comparison.
    while (a >> field)
        fa.push_back(field);
    while (b >> field)
        fb.push_back(field);
    bool same = fa.size() == 6 && fb.size() == 6;
    for (size_t i = 0; same && i < 6; ++i)
        same = fa[i] == fb[i] || (i == 3 && fb[i] == "-" && fa[i].size() == 2 && (fa[i][1] == '3' || fa[i][1] == '6'));
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ours << " vs chess.js " << theirs;
}

std::vector<std::string> Sans(const CChessBoard& board)
{
    std::vector<std::string> sans;
    // The history's m_shortText entries are taken in play order, so the result can be fed back to
    // ParseSan or to the oracle.
    for (int i = 0; i < board.GetHistory().GetCount(); ++i)
        sans.push_back(board.GetHistory().GetAt(i)->m_shortText);
    return sans;
}

int CountViewers()
{
    int n = 0;
    for (wxWindow* top : wxTopLevelWindows)
        n += dynamic_cast<CPgnViewerDialog*>(top) != nullptr && !wxPendingDelete.Member(top);
    return n;
}

std::string ClipboardText()
{
    std::string text;
    // Gives an empty string when the clipboard cannot be opened or holds no Unicode text. Close
    // runs only after a successful Open.
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
            text = data.GetText().utf8_str().data();
        wxTheClipboard->Close();
    }
    return text;
}

void SetClipboardText(const char* text)
{
    // A failed ASSERT here returns from this helper only. The calling test goes on, with the
    // failure recorded.
    ASSERT_TRUE(wxTheClipboard->Open());
    // wxWidgets' clipboard takes ownership of the data object passed to SetData, so it is not
    // deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    wxTheClipboard->Close();
}

// The clipboard as another program on the display reads it, while this one
// keeps serving it; empty when that reader (Python's Tk) is not installed.
bool ReadClipboardElsewhere(std::string& text)
{
    // Returns false without trying when Python cannot import tkinter, and callers then skip the
    // cross-program comparison.
    if (std::system("python3 -c 'import tkinter' >/dev/null 2>&1") != 0)
        return false;
    char path[] = "/tmp/rookwell-clip-XXXXXX";
    int out = mkstemp(path);
    // The child's standard output is pointed at the temporary file, and Python writes the
    // clipboard text there.
    pid_t child = fork();
    if (child == 0) {
        dup2(out, 1);
        execlp("python3", "python3", "-c",
               "import tkinter,sys\nr=tkinter.Tk()\nr.withdraw()\nsys.stdout.write(r.clipboard_get())", nullptr);
        // Reached only if exec fails. _exit skips the atexit handlers and stdio flushing inherited
        // from the test process.
        _exit(127);
    }
    // A generous bound: starting Python and Tk on a loaded machine takes seconds.
    int status = -1;
    // Up to 12000 polls of 5 ms each, about a minute in all.
    for (int i = 0; i < 12000; ++i) {
        if (waitpid(child, &status, WNOHANG) == child)
            break;
        // The X clipboard is served by its owner. Without yielding, this process could not answer
        // the child's selection request, and the child would wait until the bound ran out.
        wxTheApp->Yield(true);
        usleep(5000);
    }
    text = CFakeApp::ReadFile(path);
    close(out);
    unlink(path);
    // True only when the child exited normally with status 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each test gets a fake app, a fake board showing the current game, and a prompt that records
// every question and answers from a queue.
class PgnGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a display the whole test is skipped; nothing below runs.
        if (!GuiTest::Start())
            GTEST_SKIP() << "no X display for GUI tests";
        board.reset(new CFakeBoard(app));
        // The scripted prompt is installed before any command runs, so every message and question
        // is recorded instead of shown.
        prompt.Install();
        current = new CGame();
        current->Setup();
        // The five plies give later checks their known texts: "3. Bb5 *" in copies and "b KQkq - 3
        // 3" in the exported FEN.
        for (const char* san : {"e4", "e5", "Nf3", "Nc6", "Bb5"}) {
            CMove move;
            ASSERT_TRUE(current->GetBoard().ParseSan(san, move, true));
            current->GetBoard().MakeMove(move, 0.0);
        }
        board->ResetView(current, true, false);
        // The setup's own calls are cleared, so Called checks in tests see only what the test
        // itself caused.
        board->calls.clear();
    }
    void TearDown() override
    {
        // The board goes first. Pumping then lets pending deletions run before the viewers are
        // counted.
        board.reset();
        GuiTest::Pump();
        EXPECT_EQ(CountViewers(), 0) << "a viewer outlived its game";
    }
    std::string Path(const char* name) { return app.userPath + name; }
    CPGNGame* Viewed() { return dynamic_cast<CPGNGame*>(board->GetGame()); }
    std::string LastMessage()
    {
        // Empty when no question has been asked since the last Clear.
        return prompt.GetCount() ? prompt.GetQuestion(prompt.GetCount() - 1).text.GetText() : std::string();
    }
    // The PGN text was refused: a message, the same current game with its
    // moves, no viewer left.
    void ExpectRefused(const std::string& what)
    {
        SCOPED_TRACE(what);
        CPGNGame* viewed = dynamic_cast<CPGNGame*>(current);
        // When the current game is itself a PGN game with a viewer, that viewer must survive the
        // refusal; otherwise no viewer may exist.
        const int viewers = viewed && viewed->GetViewer() ? 1 : 0;
        const int plies = current->GetBoard().GetPly();
        EXPECT_EQ(board->GetGame(), current);
        EXPECT_EQ(current->GetBoard().GetPly(), plies);
        EXPECT_FALSE(board->Called("ResetView"));
        std::string message = LastMessage();
        // Any of the known refusal texts is accepted, because open, paste and list choice word
        // their failures differently.
        EXPECT_TRUE(message == "Could not open PGN file." || message.rfind("Illegal move: ", 0) == 0 ||
                    message.find(") cannot be shown: ") != std::string::npos ||
                    message == "Could not paste PGN from the clipboard." || message == "Could not paste PGN")
            << message;
        // A viewer made and then dropped during the refused command is only removed once pending
        // events run.
        GuiTest::Pump();
        EXPECT_EQ(CountViewers(), viewers);
    }

    CFakeApp app;
    std::unique_ptr<CFakeBoard> board;
    CScriptedPrompt prompt;
    CGame* current = nullptr;
};

} // namespace

TEST_F(PgnGameTest, ARealFileIsOpenedAndItsGamesSteppedThrough)
{
    const std::string path = ROOKWELL_TESTDATA "/pgn/kasparov-deep-blue-1997.pgn";
    // The weak reference becomes null when the CGame is deleted, which shows whether opening the
    // file freed the previous game.
    wxWeakRef<CGame> previous(current);
    CPgnCommands commands(*board);
    ASSERT_TRUE(commands.OpenPgnFile(path.c_str()));
    EXPECT_FALSE(previous) << "the board's previous game is deleted";
    CPGNGame* game = Viewed();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(prompt.GetCount(), 0) << LastMessage();
    EXPECT_STREQ(game->GetSettings().GetValueOr("type", "").GetText(), "PGNGame");
    CString page;
    game->GetStatusPage(page);
    EXPECT_STREQ(page.GetText(), "pgnview.htm");
    EXPECT_FALSE(game->IsInPlay());
    EXPECT_TRUE(app.Called("Command:VIEW_BOARD"));
    EXPECT_TRUE(board->Called("RefreshFromGame"));
    ASSERT_EQ(game->GetGameCount(), 6);
    ASSERT_NE(game->GetViewer(), nullptr);
    EXPECT_EQ(GuiTest::Find<CPgnGameList>(game->GetViewer(), 10130)->GetCount(), 6u);
    EXPECT_GT(game->GetBoard().GetPly(), 20) << "the first game is on the board";

    // Each position of the first and the last game, ply by ply, as chess.js
    // has it.
    for (int n : {0, 5}) {
        CString error;
        ASSERT_TRUE(game->LoadGame(n, error)) << error.GetText();
        std::vector<std::string> sans = Sans(game->GetBoard());
        std::vector<std::string> fens = OracleFens(sans);
        // GTEST_SKIP returns from the whole test, so without node the list, Reset and End checks
        // below are skipped as well.
        if (fens.empty())
            GTEST_SKIP() << "node or chess.js is missing";
        ASSERT_EQ(fens.size(), sans.size() + 1);
        // The moves are replayed on a fresh board so that every intermediate position is compared,
        // not only the final one.
        CChessBoard step;
        step.SetupStartPosition();
        EXPECT_TRUE(SameFen(Fen(step), fens[0]));
        for (size_t i = 0; i < sans.size(); ++i) {
            CMove move;
            ASSERT_TRUE(step.ParseSan(sans[i].c_str(), move, true)) << sans[i];
            ASSERT_TRUE(step.MakeMove(move, 0.0));
            ASSERT_TRUE(SameFen(Fen(step), fens[i + 1])) << "game " << n << " ply " << i + 1 << " " << sans[i];
        }
        // The loaded game's own board must match the oracle's last FEN, not just the replay.
        EXPECT_TRUE(SameFen(Fen(game->GetBoard()), fens.back()));
    }

    // A game chosen in the list goes on this game's board.
    GuiTest::Choose(game->GetViewer(), 10130, 5);
    const CString* white = game->GetTags().Find("White");
    ASSERT_NE(white, nullptr);
    EXPECT_STREQ(white->GetText(), "Deep Blue (Computer)");

    // Reset changes nothing and says why.
    const int plies = game->GetBoard().GetPly();
    game->Reset();
    EXPECT_EQ(game->GetBoard().GetPly(), plies);
    EXPECT_EQ(board->GetGame(), game);
    ASSERT_EQ(prompt.GetCount(), 1);
    EXPECT_STREQ(prompt.GetQuestion(0).text.GetText(),
                 "Can't reset PGN viewer.\n\nFor a new game please use the Game menu.");
    EXPECT_STREQ(prompt.GetQuestion(0).caption.GetText(), "Reset game");

    // End closes the viewer; the game stays on the board.
    wxWeakRef<CPgnViewerDialog> viewer(game->GetViewer());
    // End destroys the viewer. The pump lets that deletion happen before the weak reference is
    // tested.
    game->End();
    GuiTest::Pump();
    EXPECT_FALSE(viewer);
    EXPECT_EQ(game->GetBoard().GetPly(), plies);
}

TEST_F(PgnGameTest, GarbageAndTruncatedPgnKeepTheCurrentGame)
{
    CPgnCommands commands(*board);
    // The first case passes an explicit length of 20 because its bytes contain zero bytes, which a
    // plain C-string constructor would stop at.
    struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"garbage.pgn", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe{[(", 20)},
        {"words.pgn", "Dear club, the games follow next week.\n"},
        {"cut-in-tag.pgn", "[Event \"Club championship\"]\n[White \"An"},
        {"only-tags-cut.pgn", "[Event \"Club\"]\n[Site \"Ho"},
        {"empty.pgn", ""},
        {"bad-first-move.pgn", "[Event \"x\"]\n\n1. e5 e4 *\n"},
        {"antichess.pgn", "[Variant \"Antichess\"]\n\n1. e3 b5 *\n"},
    };
    for (const auto& c : cases) {
        // The prompt is cleared before each case, so LastMessage is that case's message only.
        app.WriteFile(Path(c.name), c.bytes);
        prompt.Clear();
        EXPECT_FALSE(commands.OpenPgnFile(Path(c.name).c_str())) << c.name;
        ExpectRefused(c.name);
    }
    prompt.Clear();
    // A missing file gets the generic message, with "Open" as the caption rather than "Open PGN".
    EXPECT_FALSE(commands.OpenPgnFile(Path("missing.pgn").c_str()));
    EXPECT_EQ(LastMessage(), "Could not open PGN file.");
    EXPECT_STREQ(prompt.GetQuestion(0).caption.GetText(), "Open");
    ExpectRefused("missing");

    // Cut after two good moves: the message names the cut move, and the
    // moves before it are shown.
    app.WriteFile(Path("cut-in-moves.pgn"), "[Event \"x\"]\n[White \"Ann\"]\n\n1. e4 e5 2. Nf");
    prompt.Clear();
    ASSERT_TRUE(commands.OpenPgnFile(Path("cut-in-moves.pgn").c_str()));
    EXPECT_EQ(LastMessage(), "Illegal move: Nf\n\nGame 1 (Ann vs unknown), move 2 (White).");
    EXPECT_STREQ(prompt.GetQuestion(0).caption.GetText(), "Open PGN");
    ASSERT_NE(Viewed(), nullptr);
    EXPECT_EQ(Viewed()->GetBoard().GetPly(), 2);
}

TEST_F(PgnGameTest, CopyAndPasteGoThroughTheRealClipboard)
{
    CPgnCommands commands(*board);
    commands.CopyPgn();
    ASSERT_EQ(prompt.GetCount(), 1);
    EXPECT_STREQ(prompt.GetQuestion(0).text.GetText(), "A PGN of the current game has been placed on the clipboard.");
    EXPECT_STREQ(prompt.GetQuestion(0).caption.GetText(), "Copy PGN");
    const std::string copied = ClipboardText();
    EXPECT_NE(copied.find("[Event \"Rookwell\"]"), std::string::npos) << copied;
    EXPECT_NE(copied.find("1. e4 e5 2. Nf3 Nc6 3. Bb5 *"), std::string::npos) << copied;
    std::string elsewhere;
    // Compared only when the Tk reader is available; otherwise the copied text is checked here
    // alone.
    if (ReadClipboardElsewhere(elsewhere)) {
        EXPECT_EQ(elsewhere, copied) << "another program reads the same text";
    }

    // Moves are taken before pasting, so the pasted game must replay exactly the same five plies
    // as one game.
    const std::vector<std::string> moves = Sans(current->GetBoard());
    prompt.Clear();
    commands.PastePgn();
    EXPECT_EQ(prompt.GetCount(), 0) << LastMessage();
    CPGNGame* pasted = Viewed();
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(Sans(pasted->GetBoard()), moves);
    EXPECT_EQ(pasted->GetGameCount(), 1);

    // Text that is no PGN, and no text at all, leave the board alone; text
    // with a tag or a move in it is PGN with an illegal move.
    current = pasted;
    board->calls.clear();
    // Text with neither a tag nor a move-shaped token is not PGN at all. A word where a move
    // belongs is read as an illegal first move.
    const struct {
        const char* text;
        const char* message;
    } refusals[] = {
        {"Meeting at noon in the library. Bring 2 copies.", "Could not paste PGN from the clipboard."},
        {"{Meeting} 1. 2. ... 1-0", "Could not paste PGN from the clipboard."},
        {"Meeting e4 e5", "Illegal move: Meeting\n\nGame 1 (unknown vs unknown), move 1 (White)."},
        {"[White \"Ann\"]\n\nMeeting at noon", "Illegal move: Meeting\n\nGame 1 (Ann vs unknown), move 1 (White)."},
    };
    for (const auto& refusal : refusals) {
        SetClipboardText(refusal.text);
        prompt.Clear();
        commands.PastePgn();
        EXPECT_EQ(LastMessage(), refusal.message) << refusal.text;
        ExpectRefused(refusal.text);
    }
    // Bare moves up to an illegal one are shown up to there, and it is told.
    SetClipboardText("1. e4 e5 2. Ke3");
    prompt.Clear();
    commands.PastePgn();
    EXPECT_EQ(LastMessage(), "Illegal move: Ke3\n\nGame 1 (unknown vs unknown), move 2 (White).");
    // This partly pasted game becomes the one that the empty-clipboard refusal must keep.
    current = Viewed();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetBoard().GetPly(), 2);
    board->calls.clear();

    // The clipboard is cleared, so the paste finds no text and gets a shorter message with "Paste
    // PGN" as the caption.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->Clear();
    wxTheClipboard->Close();
    prompt.Clear();
    commands.PastePgn();
    EXPECT_EQ(LastMessage(), "Could not paste PGN");
    EXPECT_STREQ(prompt.GetQuestion(0).caption.GetText(), "Paste PGN");
    ExpectRefused("empty clipboard");

    // Bare moves pasted are copied out with the Seven Tag Roster.
    SetClipboardText("1. d4 d5 2. c4");
    prompt.Clear();
    commands.PastePgn();
    EXPECT_EQ(prompt.GetCount(), 0) << LastMessage();
    ASSERT_NE(Viewed(), nullptr);
    commands.CopyPgn();
    EXPECT_EQ(ClipboardText(), "[Event \"?\"]\r\n[Site \"?\"]\r\n[Date \"????.??.??\"]\r\n[Round \"?\"]\r\n"
                               "[White \"?\"]\r\n[Black \"?\"]\r\n[Result \"*\"]\r\n\r\n1. d4 d5 2. c4 *\r\n");
}

TEST_F(PgnGameTest, TheViewerKeepsItsOwnCopyOfTheText)
{
    // This game is never put on the board, so it is destroyed by hand at the end.
    CPGNGame* game = new CPGNGame();
    game->Setup();
    {
        // The memory file lives only inside this block. Loading games afterwards therefore has to
        // use text the game kept for itself.
        Zorlin::CMemFile text;
        text.Open("clipboard.pgn", 11);
        text.WriteString("[White \"A\"]\n\n1. d4 d5 *\n\n[White \"B\"]\n\n1. c4 e5 2. g3 *\n");
        // Rewound so that OpenPgn reads from the start of what was just written.
        text.Seek(0, 0);
        ASSERT_TRUE(game->OpenPgn(text));
        // Overwritten and gone before the viewer reads a game again.
        text.Seek(0, 0);
        text.WriteString("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    }
    ASSERT_EQ(game->GetGameCount(), 2);
    CString error;
    ASSERT_TRUE(game->LoadGame(1, error)) << error.GetText();
    EXPECT_EQ(Sans(game->GetBoard()), (std::vector<std::string>{"c4", "e5", "g3"}));
    ASSERT_TRUE(game->LoadGame(0, error)) << error.GetText();
    EXPECT_EQ(game->GetBoard().GetPly(), 2);
    // Index 2 is past the two games, so loading fails.
    EXPECT_FALSE(game->LoadGame(2, error));
    game->Destroy();
}

TEST_F(PgnGameTest, ExportPgnAsksAppendsAndReportsFailures)
{
    int changed = 0;
    CPgnCommands::SHooks hooks;
    // The hook counts each export that reached the disk; refused and cancelled exports must leave
    // the count alone.
    hooks.gamesChanged = [&] { ++changed; };
    CPgnCommands commands(*board, hooks);
    const std::string path = Path("club.pgn");

    prompt.QueueText(path.c_str());
    commands.ExportPgn();
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(prompt.GetCount(), 1);
    EXPECT_STREQ(prompt.GetQuestion(0).text.GetText(), "Export PGN");
    EXPECT_EQ(prompt.GetQuestion(0).kind, CScriptedPrompt::kFile);
    // Proposed as Save proposes, among the played games.
    EXPECT_EQ(prompt.GetQuestion(0).file, MakeSavedGameName(*current, ".pgn"));
    EXPECT_NE(std::string(prompt.GetQuestion(0).file.GetText()).find(" vs "), std::string::npos);
    EXPECT_EQ(prompt.GetQuestion(0).folder, CPgnCommands::PlayedGamesFolder());

    // Exists: cancel goes back to the file question, Append then adds.
    // Typed without its extension, the same file.
    prompt.Clear();
    // Four answers in order: "club" without extension names the existing club.pgn, -1 cancels back
    // to the file question, the full path is given again, and choice 0 appends.
    prompt.QueueText(Path("club").c_str());
    prompt.QueueChoice(-1);
    prompt.QueueText(path.c_str());
    prompt.QueueChoice(0);
    commands.ExportPgn();
    // The four questions are file, exists, file and exists, matching the four queued answers.
    ASSERT_EQ(prompt.GetCount(), 4);
    EXPECT_STREQ(prompt.GetQuestion(1).text.GetText(), "club.pgn exists.\n\nPlease select one of the options below.");
    EXPECT_STREQ(prompt.GetQuestion(1).caption.GetText(), "Export PGN");
    ASSERT_EQ(prompt.GetQuestion(1).choices.GetCount(), 2);
    EXPECT_STREQ(prompt.GetQuestion(1).choices.GetAt(0)->GetText(), "Append PGN to this file");
    EXPECT_STREQ(prompt.GetQuestion(1).choices.GetAt(1)->GetText(), "Overwrite existing file");
    EXPECT_EQ(changed, 2);
    std::string text = CFakeApp::ReadFile(path);
    size_t first = text.find("[Event");
    ASSERT_NE(first, std::string::npos);
    // The second export is appended after the first game's "3. Bb5 *" with a blank line before its
    // own tags.
    EXPECT_NE(text.find("3. Bb5 *\r\n\r\n[Event", first), std::string::npos);

    // Cancelled: nothing written.
    prompt.Clear();
    commands.ExportPgn();
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(CFakeApp::ReadFile(path), text);

    // Targets that cannot be written say so and change nothing.
    const struct {
        const char* target;
        const char* cause;
    } refusals[] = {{"/proc/version.pgn", "This account may not write there."},
                    {"/nonexistent-folder/x.pgn", "Its folder is no longer there: the disk may have been removed."}};
    // Each target fails for a different reason, and the OK button dismisses the error box.
    for (const auto& refusal : refusals) {
        prompt.Clear();
        prompt.QueueText(refusal.target);
        prompt.QueueButton(wxOK);
        commands.ExportPgn();
        // The message gives the target exactly as typed, then a cause matched to the failure.
        EXPECT_EQ(LastMessage(), std::string("Could not write the PGN file:\n\n") + refusal.target + "\n\n" + refusal.cause);
        EXPECT_STREQ(prompt.GetQuestion(prompt.GetCount() - 1).caption.GetText(), "Export PGN");
    }
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(prompt.GetUnexpectedCount(), 0);
}

TEST_F(PgnGameTest, ExportFenWritesOneLineAsChessJsHasIt)
{
    CPgnCommands commands(*board);
    const std::string path = Path("position.fen");
    // Typed without its extension, so ".fen" is added and the file is position.fen.
    prompt.QueueText(Path("position").c_str());
    commands.ExportFen();
    EXPECT_EQ(prompt.GetCount(), 1);
    EXPECT_EQ(prompt.GetQuestion(0).file, MakeSavedGameName(*current, ".fen"));
    EXPECT_EQ(prompt.GetQuestion(0).folder, CPgnCommands::PlayedGamesFolder());
    const std::string fen = CFakeApp::ReadFile(path);
    // The file holds the FEN alone, with no line end and no terminating zero byte.
    EXPECT_EQ(fen.find('\n'), std::string::npos);
    EXPECT_EQ(fen.find('\0'), std::string::npos);
    EXPECT_EQ(fen, Fen(current->GetBoard()));
    std::vector<std::string> oracle = OracleFens(Sans(current->GetBoard()));
    if (!oracle.empty()) {
        EXPECT_TRUE(SameFen(fen, oracle.back()));
    }
    // Black to move after 3. Bb5. The halfmove clock is 3 because Nf3, Nc6 and Bb5 followed the
    // last pawn move, e5. No en passant square, since the last move was no double step.
    EXPECT_EQ(fen, "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3");

    // An existing file is replaced only after a Yes.
    prompt.Clear();
    // No to replacing leads back to the file question, which the last queued answer ends, so the
    // file keeps its first FEN.
    prompt.QueueText(path.c_str());
    prompt.QueueButton(wxNO);
    prompt.QueueText(CString(), false);
    commands.ExportFen();
    EXPECT_EQ(prompt.CountText("position.fen already exists.\n\nDo you want to replace it?"), 1);
    EXPECT_EQ(CFakeApp::ReadFile(path), fen);

    prompt.Clear();
    // The message shows the name with ".fen" added. Question 0 was the file question and question
    // 1 is the error.
    prompt.QueueText("/proc/version");
    commands.ExportFen();
    EXPECT_EQ(LastMessage(), "Could not write the FEN file:\n\n/proc/version.fen\n\nThis account may not write there.");
    EXPECT_STREQ(prompt.GetQuestion(1).caption.GetText(), "Export FEN");
}

TEST_F(PgnGameTest, DisplayPgnShowsTheMovesInABox)
{
    // Markup in a tag must reach the box as literal text, not as formatting.
    current->GetTags()["White"] = "<i>Ann</i>";
    CPgnCommands commands(*board);
    commands.DisplayPgn();
    CHtmlMessageBox* box = nullptr;
    // The box is found among the top-level windows by its "Display PGN" title.
    for (wxWindow* top : wxTopLevelWindows)
        if (CHtmlMessageBox* b = dynamic_cast<CHtmlMessageBox*>(top))
            if (b->GetTitle() == "Display PGN")
                box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsShown());
    EXPECT_GE(box->GetSize().x, 550);
    wxHtmlWindow* html = nullptr;
    for (wxWindow* child : box->GetChildren())
        if (wxHtmlWindow* h = dynamic_cast<wxHtmlWindow*>(child))
            html = h;
    ASSERT_NE(html, nullptr);
    const std::string shown = html->ToText().utf8_str().data();
    EXPECT_NE(shown.find("1. e4 e5 2. Nf3 Nc6 3. Bb5"), std::string::npos) << shown;
    EXPECT_NE(shown.find("<i>Ann</i>"), std::string::npos) << "markup from a tag shows as text: " << shown;
    // The box is destroyed and events pumped so it does not outlive the test.
    box->Destroy();
    GuiTest::Pump();
}

TEST_F(PgnGameTest, ClosingTheViewerWithYesEndsTheGameAndTheWindowOnce)
{
    // The frame's End Game: the board gets a plain game, which deletes the
    // PGN game while the viewer is still in its close handler.
    board->GetWindow()->Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& event) {
            // Replacing the board's game deletes the PGN game while the viewer's close handler is
            // still on the stack.
            CGame* dummy = new CGame();
            dummy->Setup();
            board->ResetView(dummy, true, false);
            // Skip lets other handlers of the End Game command run after this one.
            event.Skip();
        },
        ID_MENU_END_GAME);
    CPgnCommands commands(*board);
    ASSERT_TRUE(commands.OpenPgnFile(ROOKWELL_TESTDATA "/pgn/molinari-bordais-1979.pgn"));
    ASSERT_NE(Viewed(), nullptr);
    wxWeakRef<CGame> game(Viewed());
    wxWeakRef<CPgnViewerDialog> viewer(Viewed()->GetViewer());
    ASSERT_TRUE(viewer);

    // Answering No to the close question keeps both the viewer and the game.
    prompt.QueueButton(wxNO);
    GuiTest::CloseBox(viewer.get());
    GuiTest::Pump();
    EXPECT_TRUE(viewer);
    EXPECT_TRUE(game);

    // Yes sends End Game, which deletes the game and the viewer, and the board is left with a
    // plain CGame.
    prompt.QueueButton(wxYES);
    GuiTest::CloseBox(viewer.get());
    GuiTest::Pump();
    EXPECT_TRUE(board->Called("EndGame"));
    EXPECT_FALSE(game);
    EXPECT_FALSE(viewer);
    EXPECT_EQ(Viewed(), nullptr);
}

TEST_F(PgnGameTest, AFrameThatStartsClosingAsTheBoardComesUpDoesNotTakeTheFile)
{
    CPgnCommands::SHooks hooks;
    // The hook marks the board as closing at the moment the board is brought up during the open.
    hooks.showBoard = [this] { board->closing = true; };
    CPgnCommands commands(*board, hooks);
    // The open is abandoned without a message, and the board keeps its previous game.
    EXPECT_FALSE(commands.OpenPgnFile(ROOKWELL_TESTDATA "/pgn/kasparov-deep-blue-1997.pgn"));
    EXPECT_EQ(board->GetGame(), current);
    EXPECT_FALSE(board->Called("ResetView"));
    EXPECT_EQ(prompt.GetCount(), 0) << LastMessage();
    GuiTest::Pump();
    EXPECT_EQ(CountViewers(), 0);
}

TEST_F(PgnGameTest, AViewedGameIsCopiedWithTheFilesTagsAndResult)
{
    CPgnCommands commands(*board);
    ASSERT_TRUE(commands.OpenPgnFile(ROOKWELL_TESTDATA "/pgn/kasparov-deep-blue-1997.pgn"));
    ASSERT_NE(Viewed(), nullptr);
    EXPECT_EQ(Viewed()->GetResult(), RESULT_WHITE_WINS);
    prompt.Clear();
    commands.CopyPgn();
    const std::string copied = ClipboardText();
    EXPECT_NE(copied.find("[White \"Garry Kasparov\"]"), std::string::npos) << copied;
    EXPECT_NE(copied.find("[Black \"Deep Blue (Computer)\"]"), std::string::npos) << copied;
    EXPECT_NE(copied.find("[Result \"1-0\"]"), std::string::npos) << copied;
    // The last five characters are the file's result followed by CRLF.
    EXPECT_EQ(copied.substr(copied.size() - 5), "1-0\r\n");
}

// A file of puzzles and games as they are found: a set-up first game does
// not close the file; a game chosen in the list that cannot be shown is
// told, with its number and the reason, and leaves the board, the tags,
// the result and the list as they were.
TEST_F(PgnGameTest, GamesThatCannotBeShownAreToldAndChangeNothing)
{
    // A legal mate-in-one from a FEN set-up, which the viewer refuses to show.
    const std::string puzzle = "[Event \"Puzzle\"]\n[White \"Mate in one\"]\n[SetUp \"1\"]\n"
                               "[FEN \"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\"]\n[Result \"*\"]\n\n1. Rd8# *\n\n";
    // Four games: the set-up puzzle, a normal game won by White, a game with an illegal second
    // move for Black, and a Crazyhouse game.
    app.WriteFile(Path("puzzles.pgn"),
                  puzzle + "[Event \"Two\"]\n[White \"Ann\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n\n"
                           "[Event \"Three\"]\n[White \"Bob\"]\n\n1. d4 d5 2. Qd3 Qxh2 *\n\n"
                           "[Event \"Four\"]\n[Variant \"Crazyhouse\"]\n\n1. e4 *\n");
    CPgnCommands commands(*board);
    // The file still opens even though its first game cannot be shown. The board shows the start
    // position with empty tags.
    ASSERT_TRUE(commands.OpenPgnFile(Path("puzzles.pgn").c_str()));
    ASSERT_EQ(prompt.GetCount(), 1);
    EXPECT_EQ(LastMessage(), "Game 1 (Mate in one vs unknown) cannot be shown: games from a set-up position are "
                             "not supported.");
    EXPECT_STREQ(prompt.GetQuestion(0).caption.GetText(), "Open PGN");
    CPGNGame* game = Viewed();
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->GetViewer(), nullptr);
    EXPECT_EQ(game->GetGameCount(), 4);
    EXPECT_EQ(Fen(game->GetBoard()), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(game->GetTags().Find("Event")->GetText(), std::string()) << "not the puzzle's tags";
    EXPECT_TRUE(board->Called("RefreshFromGame"));

    wxWindow* viewer = game->GetViewer();
    // Row 1 is game two, 1. e4 e5 2. Nf3: three plies, result 1-0.
    GuiTest::Choose(viewer, 10130, 1);
    ASSERT_EQ(game->GetBoard().GetPly(), 3);
    const std::string shown = Fen(game->GetBoard());
    EXPECT_EQ(game->GetResult(), RESULT_WHITE_WINS);
    EXPECT_EQ(prompt.GetCount(), 1) << LastMessage();

    struct {
        int row;
        const char* message;
    } refused[] = {
        {0, "Game 1 (Mate in one vs unknown) cannot be shown: games from a set-up position are not supported."},
        {2, "Illegal move: Qxh2\n\nGame 3 (Bob vs unknown), move 2 (Black)."},
        {3, "Game 4 (unknown vs unknown) cannot be shown: the variant Crazyhouse is not supported."},
    };
    // Choosing each row that cannot be shown must leave game two's board, tags and result, with
    // the caption "PGN Viewer" rather than "Open PGN".
    for (const auto& r : refused) {
        SCOPED_TRACE(r.message);
        // The count taken before the choice ensures that exactly one new question is asked.
        const int asked = prompt.GetCount();
        board->calls.clear();
        GuiTest::Choose(viewer, 10130, r.row);
        ASSERT_EQ(prompt.GetCount(), asked + 1);
        EXPECT_EQ(LastMessage(), r.message);
        EXPECT_STREQ(prompt.GetQuestion(asked).caption.GetText(), "PGN Viewer");
        EXPECT_EQ(Fen(game->GetBoard()), shown) << "the board stays as it was";
        EXPECT_STREQ(game->GetTags().Find("Event")->GetText(), "Two");
        EXPECT_EQ(game->GetResult(), RESULT_WHITE_WINS);
        EXPECT_FALSE(board->Called("RefreshFromGame"));
        EXPECT_EQ(Viewed(), game);
        EXPECT_EQ(game->GetViewer(), viewer) << "the file stays open";
    }
    // The list is still there to choose from.
    GuiTest::Choose(viewer, 10130, 1);
    EXPECT_EQ(game->GetBoard().GetPly(), 3);
    EXPECT_EQ(GuiTest::Find<CPgnGameList>(viewer, 10130)->GetCount(), 4u);

    // A file whose only game is set up opens nothing: the game before stays.
    app.WriteFile(Path("one puzzle.pgn"), puzzle);
    // The open viewer game becomes the one the refused open must keep, together with its viewer.
    current = game;
    board->calls.clear();
    prompt.Clear();
    EXPECT_FALSE(commands.OpenPgnFile(Path("one puzzle.pgn").c_str()));
    EXPECT_EQ(LastMessage(), "Game 1 (Mate in one vs unknown) cannot be shown: games from a set-up position are "
                             "not supported.");
    ExpectRefused("one puzzle");
}

