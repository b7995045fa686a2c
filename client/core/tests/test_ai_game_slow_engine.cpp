// Games against engines that are slow to start: silent until they are first
// told to move, saying done=0 at once and the rest late, or slow only at
// their first "go", with and without ping. Saved games are reopened at the
// start and in the middle, with the engine as White and as Black; new games,
// a reset and a restart after a failure set the engine up too. Each time the
// engine is given one position with one "go", nobody is asked anything, and
// the moves played are its answers to the positions it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include "client/core/AIGame.h"
#include "client/core/ChildProcess.h"
#include "client/core/ComputerPlayer.h"
#include "client/core/tests/support/GameFixture.h"

using namespace EngineTest;
using Zorlin::CString;

namespace {

// How the engine starts, and whether it has ping (when that is known in time).
struct SEngineKind {
    const char* what;
    const char* start;    // script steps before its book
    bool slowFirstGo;     // features at once; its first answer waits to be released
    bool pingInSetUp;     // it announces ping before it is given the position
};

const SEngineKind kKinds[] = {
    { "silent at its start, no ping", "hush go\nsay feature usermove=1 done=1\n", false, false },
    { "silent at its start, with ping", "hush go\nsay feature ping=1 usermove=1 done=1\n", false, false },
    { "done=0 at once, the rest late", "say feature done=0\nhush go\nsay feature ping=1 usermove=1 done=1\n", false,
      false },
    { "slow at its first go, with ping", "say feature ping=1 usermove=1 done=1\n", true, true },
    { "slow at its first go, no ping", "say feature usermove=1 done=1\n", true, false },
};

// A saved game and the play that follows its opening: the user's moves and
// the engine's answers alternate, the engine's first when it is to move.
struct SReopened {
    const char* what;
    int local;
    std::vector<const char*> saved; // coordinate moves
    std::vector<const char*> play;  // the moves after it, in turn
};

const SReopened kReopened[] = {
    // White to move: the engine's answer to the start (c2c4) is illegal here.
    { "in the middle, the engine White to move", BLACK,
      { "e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "c2c3", "g8f6" }, { "d2d4", "e5d4", "c3d4" } },
    { "at the start, the engine White", BLACK, {}, { "e2e4", "e7e5", "g1f3" } },
    { "in the middle, the engine Black to move", WHITE, { "e2e4", "e7e5", "g1f3" }, { "b8c6", "f1b5", "a7a6" } },
    { "in the middle, the engine Black, the user to move", WHITE, { "e2e4", "e7e5" }, { "g1f3", "b8c6", "f1c4", "g8f6" } },
    { "at the start, the engine Black", WHITE, {}, { "e2e4", "e7e5", "g1f3", "b8c6" } },
};

std::string Joined(const std::vector<std::string>& moves)
{
    if (moves.empty())
        return "-";
    std::string key;
    for (const std::string& move : moves)
        key += (key.empty() ? "" : ",") + move;
    return key;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The engine's book for the play after the saved moves; from the start it
// would open with c2c4 (the move a set-up of a new game gets).
std::string Book(const std::vector<const char*>& saved, const std::vector<const char*>& play, int engine)
{
    std::vector<std::string> moves(saved.begin(), saved.end());
    std::string book = "book - c2c4\n";
    for (const char* move : play) {
        int mover = moves.size() % 2 == 0 ? WHITE : BLACK;
        if (mover == engine)
            book += "book " + Joined(moves) + " " + move + "\n";
        moves.push_back(move);
    }
    return book;
}

class SlowEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_release = m_services.m_programFolder + "/release";
        // Silent engines stay silent past the feature wait however short it
        // is: a short one only spares the test the wait.
        CComputerPlayer::SetFeatureWaits(0.2, 0.6);
    }
    void TearDown() override
    {
        CComputerPlayer::SetFeatureWaits(CComputerPlayer::kFeatureWait, CComputerPlayer::kMaxFeatureWait);
        View().DropGame();
        PumpUntil([] { return CChildProcess::GetLiveCount() == 0; }, 10000);
    }
    CFakeChessView& View() { return m_services.m_frame.m_view; }

    // A saved game against "Fake" as the client writes one: a minute each,
    // every move having taken a second.
    static Zorlin::CConfig Saved(int local, const std::vector<const char*>& moves)
    {
        std::string text = "game = {\n\ttype = AIGame\n\tengine = Fake\n\tLocalPlayer = ";
        text += local == WHITE ? "white" : "black";
        text += "\n\tpondering = no\n\ttimecontrol = {\n\t\ttype = conventional\n\t\tmoves = 0\n\t\tseconds = 60\n"
                "\t}\n}\nMoves = {\n";
        for (size_t i = 0; i < moves.size(); ++i)
            text += "\t#" + std::to_string(i) + " = {\n\t\tMove = " + moves[i] + "\n\t\tTime = 1000\n\t}\n";
        text += "}\n";
        Zorlin::CConfig saved;
        EXPECT_TRUE(saved.ReadText(text.c_str(), int(text.size())));
        return saved;
    }
    // The engine's script; a silent engine says nothing until it is told to
    // move: "go", or in a new game where it is Black the user's first move.
    std::string MakeEngine(const SEngineKind& kind, const std::string& book, const char* toldToMove = "go")
    {
        unlink(m_release.c_str());
        std::string start = kind.start;
        if (start.find("hush go\n") != std::string::npos)
            start.replace(start.find("hush go\n"), 8, std::string("hush ") + toldToMove + "\n");
        return m_services.MakeFakePackage("Fake", start + book + "play" +
                                                      (kind.slowFirstGo ? " " + m_release : std::string()) + "\n");
    }
    void Release() { WriteWholeFile(m_release, ""); }
    std::string LastMove(CGame& game)
    {
        const auto& history = game.GetBoard().GetHistory();
        if (history.GetCount() == 0)
            return "";
        CString text;
        history.GetAt(-1)->m_move.ToCoordinateText(text);
        return text.GetText();
    }
    // Ticks until the game has that many moves, or a question comes.
    bool TickToPly(CGame& game, int ply)
    {
        PumpUntil(
            [&] {
                View().Tick();
                return game.GetBoard().GetPly() >= ply || m_services.m_prompt.GetCount() > 0;
            },
            20000);
        return game.GetBoard().GetPly() == ply && m_services.m_prompt.GetCount() == 0;
    }
    // Plays on from the game's position: the user's moves on the board, the
    // engine's awaited (released first when it is slow at its first "go").
    void PlayOn(CAIGame& game, const std::vector<const char*>& play, bool release)
    {
        for (const char* move : play) {
            int ply = game.GetBoard().GetPly();
            if (game.GetBoard().GetSideToMove() == game.GetLocalColour()) {
                ASSERT_TRUE(View().PlayText(move)) << move;
                continue;
            }
            if (release)
                Release();
            ASSERT_TRUE(TickToPly(game, ply + 1))
                << "waiting for " << move << ", asked " << m_services.m_prompt.GetCount() << ": "
                << (m_services.m_prompt.GetCount() ? m_services.m_prompt.GetQuestion(0).text.GetText() : "");
            EXPECT_EQ(LastMove(game), move);
        }
    }
    // The engine read one set-up with one "go": after the "new" of a game's
    // start (when there was one), a "new", "force", the moves, its ping when
    // it had one, the level, the clocks and "go" (after the user's first
    // move when the user was to move); the user's moves after that come as
    // moves alone. What a replaced engine read last may fall in anywhere.
    void ExpectOneSetUp(const std::string& log, const std::vector<const char*>& saved, bool ping, int starts = 1)
    {
        std::vector<std::string> read;
        for (const std::string& line : Lines(ReadWholeFile(log)))
            if (line.rfind("accepted ", 0) != 0 && line != "?" && line != "quit")
                read.push_back(line);
        int gos = 0, news = 0;
        for (const std::string& line : read) {
            gos += line == "go";
            news += line == "new";
            EXPECT_NE(line, "white") << ReadWholeFile(log);
        }
        EXPECT_EQ(gos, 1) << ReadWholeFile(log);
        EXPECT_EQ(news, starts + 1) << ReadWholeFile(log);
        std::vector<std::string> setUp = { "new", "force" };
        setUp.insert(setUp.end(), saved.begin(), saved.end());
        if (ping)
            setUp.push_back("ping 1");
        setUp.push_back("level 0 1:0 0");
        size_t at = read.size();
        for (size_t i = 0, seen = 0; i < read.size() && at == read.size(); ++i)
            if (read[i] == "new" && seen++ == size_t(starts))
                at = i;
        ASSERT_NE(at, read.size()) << ReadWholeFile(log);
        ASSERT_LE(at + setUp.size(), read.size()) << ReadWholeFile(log);
        EXPECT_EQ(std::vector<std::string>(read.begin() + at, read.begin() + at + setUp.size()), setUp)
            << ReadWholeFile(log);
    }
    CAIGame* Restore(Zorlin::CConfig saved)
    {
        if (!CAIGame::Restore("/active games/game.rwg", saved))
            return nullptr;
        return static_cast<CAIGame*>(View().m_game);
    }
    CAIGame* NewGame(int local)
    {
        CAIGame* game = new CAIGame(local, "Fake");
        if (!game->IsStarted()) {
            delete game;
            return nullptr;
        }
        game->SetTimeControl(TIME_CONVENTIONAL, 0, 60);
        game->GetSettings().GetValue("pondering") = "no";
        View().ResetView(game, false, false);
        game->Start();
        game->StartGame();
        return game;
    }
    void DropGame()
    {
        View().DropGame();
        ASSERT_TRUE(PumpUntil([] { return CChildProcess::GetLiveCount() == 0; }, 10000));
        m_services.m_prompt.Clear();
        View().m_moveTimes.clear();
    }

    CTestServices m_services;
    std::string m_release;
};

} // namespace

TEST_F(SlowEngineTest, AReopenedGameGivesASlowEngineOnePositionAndPlaysItsAnswers)
{
    for (const SReopened& reopened : kReopened) {
        int engine = reopened.local == WHITE ? BLACK : WHITE;
        for (const SEngineKind& kind : kKinds) {
            SCOPED_TRACE(std::string(reopened.what) + ", " + kind.what);
            // Engines that announce at once are waited for as usual.
            if (kind.slowFirstGo)
                CComputerPlayer::SetFeatureWaits(CComputerPlayer::kFeatureWait, CComputerPlayer::kMaxFeatureWait);
            else
                CComputerPlayer::SetFeatureWaits(0.2, 0.6);
            std::string log = MakeEngine(kind, Book(reopened.saved, reopened.play, engine));
            CAIGame* game = Restore(Saved(reopened.local, reopened.saved));
            ASSERT_NE(game, nullptr);
            ASSERT_TRUE(game->IsInPlay());
            ASSERT_EQ(game->GetBoard().GetPly(), int(reopened.saved.size()));
            PlayOn(*game, reopened.play, kind.slowFirstGo);
            EXPECT_EQ(m_services.m_prompt.GetCount(), 0);
            EXPECT_EQ(View().m_refusedMoves, 0);
            // The first move of a game reopened at its start costs nothing.
            if (reopened.saved.empty()) {
                ASSERT_FALSE(View().m_moveTimes.empty());
                EXPECT_EQ(View().m_moveTimes[0], 0.0);
            }
            ExpectOneSetUp(log, reopened.saved, kind.pingInSetUp);
            DropGame();
        }
    }
}

TEST_F(SlowEngineTest, NewGamesResetsAndRestartsGiveASlowEngineOnePosition)
{
    const SEngineKind& silent = kKinds[0];
    const SEngineKind& late = kKinds[2];
    for (int local : { BLACK, WHITE }) {
        int engine = local == WHITE ? BLACK : WHITE;
        SCOPED_TRACE(engine == WHITE ? "the engine White" : "the engine Black");
        // A new game: the engine as White is told to go once its start is
        // over; as Black it answers the user's moves.
        std::vector<const char*> play = { "e2e4", "e7e5", "g1f3", "b8c6" };
        std::string log = MakeEngine(silent, Book({}, play, engine), engine == WHITE ? "go" : "e2e4");
        CAIGame* game = NewGame(local);
        ASSERT_NE(game, nullptr);
        PlayOn(*game, play, false);
        EXPECT_EQ(m_services.m_prompt.GetCount(), 0);
        std::vector<std::string> read = Lines(ReadWholeFile(log));
        EXPECT_EQ(std::count(read.begin(), read.end(), "go"), engine == WHITE ? 1 : 0) << ReadWholeFile(log);
        EXPECT_EQ(std::count(read.begin(), read.end(), "new"), 1) << ReadWholeFile(log);

        // Reset: a fresh engine, as slow, given the start once.
        log = MakeEngine(late, Book({}, play, engine));
        game->Reset();
        ASSERT_EQ(game->GetBoard().GetPly(), 0);
        PlayOn(*game, play, false);
        EXPECT_EQ(m_services.m_prompt.GetCount(), 0);
        ExpectOneSetUp(log, {}, false, 0);
        DropGame();

        // Restart after a failure: the engine of a reopened game ends at
        // once; the one restarted is slow to start.
        std::vector<const char*> saved = { "e2e4", "e7e5", "g1f3" };
        if (engine == WHITE)
            saved.push_back("g8f6");
        play = engine == WHITE ? std::vector<const char*>{ "f1c4", "b8c6", "d2d4" }
                               : std::vector<const char*>{ "b8c6", "f1b5", "a7a6" };
        m_services.MakeFakePackage("Fake", "exit 0\n");
        m_services.m_prompt.SetResponder([&](const CScriptedPrompt::SQuestion&) {
            log = MakeEngine(silent, Book(saved, play, engine));
            CScriptedPrompt::SAnswer answer;
            answer.code = 0; // restart
            return answer;
        });
        game = Restore(Saved(local, saved));
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(PumpUntil(
            [&] {
                View().Tick();
                return m_services.m_prompt.GetCount() > 0;
            },
            10000));
        m_services.m_prompt.SetResponder(nullptr);
        m_services.m_prompt.Clear();
        ASSERT_TRUE(game->IsInPlay());
        PlayOn(*game, play, false);
        EXPECT_EQ(m_services.m_prompt.GetCount(), 0);
        ExpectOneSetUp(log, saved, false, 0);
        DropGame();
    }
}
