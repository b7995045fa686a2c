// A saved game opened on an engine that is already broken (it ends at once,
// says it will announce more and ends, prints an error and ends, or dies
// when it is given the position): the user is asked as when an engine dies
// in play, the clocks stand still meanwhile, no result comes from the dead
// engine's clock, and a restart on a still broken engine asks again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/AIGame.h"
#include "client/core/ChildProcess.h"
#include "client/core/ComputerPlayer.h"
#include "client/core/tests/support/GameFixture.h"

using namespace EngineTest;
using Zorlin::CString;

namespace {

const char* const kFeatures = "say feature ping=1 setboard=1 done=1\n";
const char* const kStopped = "The chess engine has stopped.";

// Broken engines: each fails before the game it is opened with is in play.
const char* const kBroken[] = {
    "exit 0\n",
    "exit 3\n",
    "say feature done=0\nexit 0\n",
    "say Error: the opening book is missing\nexit 1\n",
    "say feature ping=1 setboard=1 done=1\nwait force\nexit 0\n",
};

class GoneEngineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        View().DropGame();
        PumpUntil([] { return CChildProcess::GetLiveCount() == 0; }, 10000);
    }
    CFakeChessView& View() { return m_services.m_frame.m_view; }
    CFakeClock& Clock() { return m_services.m_frame.m_clock; }

    // A saved game against "Fake" as the client writes one: the moves with
    // the milliseconds each took, in a game of seconds per side (0: untimed).
    static Zorlin::CConfig Saved(int local, const std::vector<std::pair<const char*, int>>& moves, int seconds)
    {
        std::string text = "game = {\n\ttype = AIGame\n\tengine = Fake\n\tLocalPlayer = ";
        text += local == WHITE ? "white" : "black";
        text += "\n\tpondering = no\n\ttimecontrol = {\n\t\ttype = ";
        text += seconds ? "conventional" : "none";
        text += "\n\t\tmoves = 0\n\t\tseconds = " + std::to_string(seconds) + "\n\t}\n}\nMoves = {\n";
        for (size_t i = 0; i < moves.size(); ++i)
            text += "\t#" + std::to_string(i) + " = {\n\t\tMove = " + moves[i].first +
                    "\n\t\tTime = " + std::to_string(moves[i].second) + "\n\t}\n";
        text += "}\n";
        Zorlin::CConfig saved;
        EXPECT_TRUE(saved.ReadText(text.c_str(), int(text.size())));
        return saved;
    }
    CAIGame* Restore(Zorlin::CConfig saved)
    {
        if (!CAIGame::Restore("/active games/game.rwg", saved))
            return nullptr;
        return static_cast<CAIGame*>(View().m_game);
    }
    bool TickUntilAsked(int count)
    {
        return PumpUntil(
            [&] {
                View().Tick();
                return m_services.m_prompt.GetCount() >= count;
            },
            10000);
    }
    int Stopped() const
    {
        int n = 0;
        for (int i = 0; i < m_services.m_prompt.GetCount(); ++i) {
            const CScriptedPrompt::SQuestion& question = m_services.m_prompt.GetQuestion(i);
            if (question.caption == "Chess engine" && question.kind == CScriptedPrompt::kChoice &&
                std::string(question.text.GetText()).rfind(std::string(kStopped) + "\n", 0) == 0)
                ++n;
        }
        return n;
    }

    CTestServices m_services;
};

} // namespace

TEST_F(GoneEngineTest, ARestoredGameOnABrokenEngineAsksOnceWithTheClocksHeldAndCountsNothing)
{
    for (const char* script : kBroken) {
        for (int local : { WHITE, BLACK }) {
            SCOPED_TRACE(std::string(script) + (local == WHITE ? " as White" : " as Black"));
            m_services.m_prompt.Clear();
            View().m_gameOverFlags.clear();
            m_services.MakeFakePackage("Fake", script);
            // White to move with a third of a second left: a clock left
            // running would settle the game before anyone is asked.
            CAIGame* game = Restore(Saved(local, { { "e4", 59700 }, { "e5", 1000 } }, 60));
            ASSERT_NE(game, nullptr);
            bool clocksHeld = false;
            m_services.m_prompt.SetResponder([&](const CScriptedPrompt::SQuestion&) {
                clocksHeld = !Clock().m_running && !game->IsInPlay() && game->GetMillisecondsToFlag() < 0.0;
                CScriptedPrompt::SAnswer answer;
                answer.code = 1; // end the game
                return answer;
            });
            ASSERT_TRUE(TickUntilAsked(1));
            for (int i = 0; i < 20; ++i)
                View().Tick();
            EXPECT_EQ(Stopped(), 1);
            EXPECT_EQ(m_services.m_prompt.GetCount(), 1);
            EXPECT_TRUE(clocksHeld);
            EXPECT_FALSE(game->IsInPlay());
            EXPECT_EQ(game->GetResult(), RESULT_NONE);
            EXPECT_EQ(game->GetEndNote(), "Game ended");
            EXPECT_TRUE(View().m_gameOverFlags.empty());
            EXPECT_EQ(m_services.m_frame.m_saves, 0);
            EXPECT_EQ(game->GetBoard().GetPly(), 2);
            m_services.m_prompt.SetResponder(nullptr);
            View().DropGame();
            ASSERT_TRUE(PumpUntil([] { return CChildProcess::GetLiveCount() == 0; }, 10000));
        }
    }
}

TEST_F(GoneEngineTest, RestartingAStillBrokenEngineAsksAgainEachTime)
{
    for (const char* script : kBroken) {
        SCOPED_TRACE(script);
        m_services.m_prompt.Clear();
        m_services.MakeFakePackage("Fake", script);
        CAIGame* game = Restore(Saved(BLACK, { { "e4", 1000 } }, 0));
        ASSERT_NE(game, nullptr);
        // Restart twice, then end the game.
        for (int choice : { 0, 0, 1 })
            m_services.m_prompt.QueueChoice(choice);
        ASSERT_TRUE(TickUntilAsked(3));
        for (int i = 0; i < 20; ++i)
            View().Tick();
        EXPECT_EQ(Stopped(), 3);
        EXPECT_EQ(m_services.m_prompt.GetCount(), 3);
        EXPECT_FALSE(game->IsInPlay());
        EXPECT_EQ(game->GetEndNote(), "Game ended");
        View().DropGame();
        ASSERT_TRUE(PumpUntil([] { return CChildProcess::GetLiveCount() == 0; }, 10000));
    }
}

TEST_F(GoneEngineTest, AFlagThatFallsOnAGoneEngineSettlesNothing)
{
    // The engine answers one move, then ends on the next while its own
    // clock runs out; the board is busy drawing, so only the game is polled
    // (as the canvas does then) when the flag falls: the question comes,
    // not a win on time.
    m_services.MakeFakePackage("Fake", std::string(kFeatures) + "wait e7e5\nsay move g1f3\nwait b8c6\nexit 0\n");
    CAIGame* game = Restore(Saved(BLACK, { { "e4", 1000 } }, 2));
    ASSERT_NE(game, nullptr);
    m_services.m_prompt.QueueChoice(1);
    ASSERT_TRUE(View().PlayText("e5"));
    ASSERT_TRUE(PumpUntil(
        [&] {
            View().Tick();
            return game->GetBoard().GetPly() == 3;
        },
        10000));
    ASSERT_TRUE(View().PlayText("Nc6"));
    CComputerPlayer* computer = game->GetComputerPlayer();
    ASSERT_TRUE(PumpUntil([&] { return computer->IsEngineGone() && game->GetMillisecondsToFlag() == 0.0; }, 10000));
    EXPECT_EQ(m_services.m_prompt.GetCount(), 0);
    game->Poll();
    EXPECT_EQ(Stopped(), 1);
    EXPECT_EQ(game->GetResult(), RESULT_NONE);
    EXPECT_FALSE(game->IsInPlay());
    EXPECT_TRUE(View().m_gameOverFlags.empty());
}

TEST_F(GoneEngineTest, ARestoredTimedGameAtItsStartRunsNoClockBeforeTheFirstMove)
{
    m_services.MakeFakePackage("Fake", std::string(kFeatures) + "wait e2e4\nsay move e7e5\n");
    CAIGame* game = Restore(Saved(WHITE, {}, 60));
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(game->IsInPlay());
    EXPECT_FALSE(Clock().m_running);
    EXPECT_EQ(Clock().m_whiteMs, 60000.0);
    EXPECT_EQ(Clock().m_blackMs, 60000.0);
    EXPECT_LT(game->GetMillisecondsToFlag(), 0.0);
    for (int i = 0; i < 10; ++i)
        View().Tick();
    ASSERT_TRUE(View().PlayText("e4"));
    ASSERT_EQ(View().m_moveTimes.size(), 1u);
    EXPECT_EQ(View().m_moveTimes[0], 0.0);
    // From the first move on, the engine's time runs.
    EXPECT_GT(game->GetMillisecondsToFlag(), 0.0);
    EXPECT_EQ(m_services.m_prompt.GetCount(), 0);
}

TEST_F(GoneEngineTest, PlayTakenUpAgainOnABrokenEngineAsks)
{
    // A finished game opens without its engine; a move taken back starts it.
    m_services.MakeFakePackage("Fake", "exit 0\n");
    CAIGame* game = Restore(Saved(BLACK, { { "f3", 0 }, { "e5", 0 }, { "g4", 0 }, { "Qh4#", 0 } }, 0));
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->GetResult(), RESULT_BLACK_WINS);
    m_services.m_prompt.QueueChoice(1);
    game->TakeBackTo(3);
    ASSERT_TRUE(TickUntilAsked(1));
    EXPECT_EQ(Stopped(), 1);
    EXPECT_FALSE(game->IsInPlay());
    EXPECT_EQ(game->GetResult(), RESULT_NONE);
    EXPECT_EQ(game->GetEndNote(), "Game ended");

    // A reset of a game in play starts a fresh engine, broken now: asked
    // once the game stands again, and it stays out of play when ended.
    m_services.MakeFakePackage("Fake", kFeatures);
    game = Restore(Saved(BLACK, { { "e4", 0 } }, 0));
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->IsInPlay());
    m_services.MakeFakePackage("Fake", "exit 0\n");
    m_services.m_prompt.QueueChoice(1);
    game->Reset();
    ASSERT_TRUE(TickUntilAsked(2));
    for (int i = 0; i < 10; ++i)
        View().Tick();
    EXPECT_EQ(Stopped(), 2);
    EXPECT_EQ(m_services.m_prompt.GetCount(), 2);
    EXPECT_EQ(game->GetBoard().GetPly(), 0);
    EXPECT_FALSE(game->IsInPlay());
}
