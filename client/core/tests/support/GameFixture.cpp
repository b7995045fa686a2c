/*
 * Provides the test doubles that games, players and engines reach in place of the real client, and
 * drives the toolkit's events without a display. StartToolkit sets up the toolkit and an active
 * event loop once, and PumpEvents and PumpUntil run that loop so processes, timers and end notices
 * get handled. CFakeChessView owns the current game and plays each move through the clock, the
 * other player, the board and the end of the game, recording what it saw. CTestServices builds
 * temporary program and user folders, installs itself as the application services for its
 * lifetime, and records every console and HTML message.
 */
#include "client/core/tests/support/GameFixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "client/core/Console.h"
#include "client/core/Game.h"
#include "client/core/Player.h"

namespace fs = std::filesystem;
using Zorlin::CString;

namespace EngineTest {

// ------------------------------------------------------------ toolkit

namespace {

// The loop StartToolkit created. While it is null, PumpEvents only processes the application's
// pending events.
wxEventLoopBase* g_loop = nullptr;

} // namespace

void StartToolkit()
{
    // A non-null initializer makes later calls do nothing, even when the first set-up failed. The
    // initializer is never deleted, so the toolkit stays up for the rest of the program.
    static wxInitializer* initializer = nullptr;
    if (initializer)
        return;
    initializer = new wxInitializer();
    if (!initializer->IsOk() || !wxAppConsole::GetInstance())
        return;
    g_loop = wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop();
    // Static, so the loop stays the active one until the program exits.
    static wxEventLoopActivator activator(g_loop);
}

void PumpEvents(int ms)
{
    // The do-while makes at least one pass even for ms of 0. Each pass waits up to 2 ms for an
    // event, drains the loop, processes queued application events, then sleeps 1 ms so the pump
    // does not spin. The total may run past ms by one pass.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        if (g_loop) {
            g_loop->DispatchTimeout(2);
            while (g_loop->Pending())
                g_loop->Dispatch();
        }
        if (wxAppConsole* app = wxAppConsole::GetInstance())
            app->ProcessPendingEvents();
        usleep(1000);
    } while (std::chrono::steady_clock::now() < until);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    // On timeout, done() is asked once more, so a condition met during the last pump still counts.
    // Each round pumps for at least 2 ms.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return done();
        PumpEvents(2);
    }
    return true;
}

// ------------------------------------------------------------ files

std::string DataFolder()
{
    return std::string(ROOKWELL_SOURCE) + "/data";
}

std::string FakeEnginePath()
{
    return std::string(ROOKWELL_SOURCE) + "/client/core/tests/support/fake_engine.py";
}

// ------------------------------------------------------------ clock

void CFakeClock::SetTime(double whiteMs, double blackMs, int sideToMove)
{
    // A negative time is clamped to 0. m_sets counts the calls so a test can check that the clock
    // was updated.
    m_whiteMs = whiteMs < 0 ? 0 : whiteMs;
    m_blackMs = blackMs < 0 ? 0 : blackMs;
    m_side = sideToMove;
    ++m_sets;
}

// ------------------------------------------------------------ canvas

CFakeChessView::~CFakeChessView()
{
    DropGame();
}

void CFakeChessView::DropGame()
{
    // m_game is cleared before Destroy, so a call back into this view during destruction sees no
    // game. It also makes a second DropGame do nothing.
    CGame* game = m_game;
    m_game = nullptr;
    if (game)
        game->Destroy();
}

void CFakeChessView::ResetView(CGame* game, bool, bool)
{
    // Only a different game drops the current one, so resetting with the same game keeps it alive,
    // and passing null destroys it. The move list is rebuilt from the new board's history.
    if (game != m_game)
        DropGame();
    m_game = game;
    ++m_resets;
    // The move list shows the new game's moves.
    m_sans.clear();
    if (game)
        for (int i = 0; i < game->GetBoard().GetHistory().GetCount(); ++i)
            m_sans.push_back(game->GetBoard().GetHistory().GetAt(i)->m_shortText);
}

void CFakeChessView::PlayMove(const CMove& move, bool)
{
    // As the real canvas: a game out of play takes no moves.
    if (!m_game || !m_game->IsInPlay())
        return;
    CGame* game = m_game;
    CChessBoard& board = game->GetBoard();
    // The time comes from the clock before the board changes. The other side's player gets
    // SetMoveTime and OpponentMoved before the move is made, so it is told even of a move the
    // board then refuses.
    double ms = game->UpdateClock();
    m_moveTimes.push_back(ms);
    Colour mover = board.GetSideToMove();
    CMove made = move;
    if (CPlayer* other = game->GetPlayer(OtherColour(mover))) {
        other->SetMoveTime(ms);
        other->OpponentMoved(made);
    }
    // A refused move is only counted: it adds no move-list entry and cannot end the game.
    if (!board.GetPieceAt(made.m_from).MakeMove(made, ms)) {
        ++m_refusedMoves;
        return;
    }
    Colour next = board.GetSideToMove();
    GameState state = board.GetGameState(next);
    // Taken as the history entry of the move just made.
    SHistoryEntry& entry = *board.GetHistory().GetAt(-1);
    std::string san = entry.m_shortText;
    // A mating Qxf7 becomes "Qxf7#". A move leaving the side to move in check gets "+", and any
    // other move gets no mark.
    const char* mark = state == STATE_CHECKMATE ? "#" : board.IsInCheck(next) ? "+" : "";
    san += mark;
    // The marked text replaces the entry's only when it fits with its terminator. Otherwise the
    // history keeps the unmarked text, while m_sans still gets the marked one.
    if (san.size() < sizeof entry.m_shortText)
        std::snprintf(entry.m_shortText, sizeof entry.m_shortText, "%s", san.c_str());
    m_sans.push_back(san);
    // The mover wins a checkmate. The same ending as GameOver follows, recorded with flag 2.
    if (state == STATE_CHECKMATE || state == STATE_DRAW) {
        game->SetInPlay(false);
        game->SetResult(state == STATE_DRAW ? RESULT_DRAW : mover == WHITE ? RESULT_WHITE_WINS : RESULT_BLACK_WINS);
        m_gameOverFlags.push_back(2);
        game->OnGameOver();
        for (CPlayer* player : { game->GetFirstPlayer(), game->GetSecondPlayer() })
            if (player)
                player->GameOver();
    }
}

void CFakeChessView::GameOver(int flag, int)
{
    // The flag is recorded even when there is no game.
    m_gameOverFlags.push_back(flag);
    if (!m_game)
        return;
    m_game->OnGameOver();
    for (CPlayer* player : { m_game->GetFirstPlayer(), m_game->GetSecondPlayer() })
        if (player)
            player->GameOver();
}

void CFakeChessView::Tick()
{
    // As the board canvas: only a game in play is polled.
    if (!m_game || !m_game->IsInPlay())
        return;
    for (CPlayer* player : { m_game->GetFirstPlayer(), m_game->GetSecondPlayer() })
        if (player)
            player->Poll();
    // m_game is checked again, because the players' Poll calls may have reached this view and
    // dropped the game.
    if (!m_game)
        return;
    if (m_game->IsInPlay()) {
        CPlayer* mover = m_game->GetPlayer(SIDE_TO_MOVE);
        CMove move;
        // A move is played only when the player on move has one and GetMove succeeds.
        if (mover && mover->HasMove() && mover->GetMove(move))
            PlayMove(move, false);
    }
    // Checked again because the move just played may have ended the game.
    if (m_game && m_game->IsInPlay())
        m_game->Poll();
}

bool CFakeChessView::PlayText(const char* text)
{
    if (!m_game)
        return false;
    CMove move;
    if (!m_game->GetBoard().ParseMove(text, move, true))
        return false;
    move.m_text = "";
    // Success means exactly one new move-list entry, so a refused move or a game out of play
    // returns false.
    size_t before = m_sans.size();
    PlayMove(move, false);
    return m_sans.size() == before + 1;
}

// ------------------------------------------------------------ frame

bool CFakeFrame::SaveGame()
{
    ++m_saves;
    // A test chooses the answer through m_saveAnswer.
    return m_saveAnswer;
}

// ------------------------------------------------------------ services

namespace {

// Appends into a string shared with the services' m_consoles, so the text outlives the console.
// When the text passes a non-zero limit, only the newest limit/2 bytes are kept: with a limit of
// 100 and 130 bytes held, 80 are erased and 50 stay.
class CRecordingConsole : public CConsole {
public:
    CRecordingConsole(std::shared_ptr<std::string> text, size_t limit) : m_text(std::move(text)), m_limit(limit) {}
    void Write(const char* text) override
    {
        m_text->append(text);
        if (m_limit > 0 && m_text->size() > m_limit)
            m_text->erase(0, m_text->size() - m_limit / 2);
    }

private:
    std::shared_ptr<std::string> m_text;
    size_t m_limit;
};

} // namespace

CTestServices::CTestServices()
{
    // The toolkit comes first. The image copy ignores errors, so a missing file does not throw.
    // SetAppServices returns the services it replaces, which the destructor puts back.
    StartToolkit();
    m_programFolder = MakeTempFolder("program");
    m_userFolder = MakeTempFolder("user");
    fs::create_directories(m_programFolder + "/assets/images/misc");
    fs::create_directories(m_programFolder + "/html/english");
    fs::create_directories(m_programFolder + "/engines");
    std::error_code ignored;
    fs::copy_file(DataFolder() + "/assets/images/misc/nophoto.bmp",
                  m_programFolder + "/assets/images/misc/nophoto.bmp", ignored);
    m_programDrive.reset(new Zorlin::CDiskDrive(m_programFolder.c_str()));
    m_userDrive.reset(new Zorlin::CDiskDrive(m_userFolder.c_str()));
    // Profile and language values for code that reads the user's settings.
    m_userSettings.GetValue("profile.name") = "Tess Tester";
    m_userSettings.GetValue("profile.email") = "tess@example.org";
    m_userSettings.GetValue("profile.id") = "TESS1";
    m_userSettings.GetValue("preferences.language") = "english";
    m_programSettings.GetValue("site.home") = "https://www.pemberlode.example/rookwell/";
    m_previous = SetAppServices(this);
    m_prompt.Install();
}

CTestServices::~CTestServices()
{
    // The game is destroyed while these services are still installed, because its destruction may
    // use them. The folders are removed only after the previous services are restored.
    m_frame.m_view.DropGame();
    SetAppServices(m_previous);
    RemoveTree(m_programFolder);
    RemoveTree(m_userFolder);
}

CConsole* CTestServices::CreateConsole(const CString& title)
{
    auto text = std::make_shared<std::string>();
    // Each console gets its own record, even under a repeated title. The console returned is not
    // kept here.
    m_consoles.emplace_back(title.GetText(), text);
    return new CRecordingConsole(text, m_consoleLimit);
}

void CTestServices::ShowHtmlMessage(const CString& title, const CString& html)
{
    m_htmlMessages.emplace_back(title.GetText(), html.GetText());
}

void CTestServices::InstallPackage(const std::string& name)
{
    // Without an error_code argument, a failed copy throws. Files already in place are
    // overwritten.
    fs::copy(DataFolder() + "/engines/" + name, m_programFolder + "/engines/" + name,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::string CTestServices::MakeFakePackage(const std::string& name, const std::string& script,
                                           const std::string& extraSettings)
{
    std::string folder = m_programFolder + "/engines/" + name;
    fs::create_directories(folder);
    std::string scriptPath = folder + "/script.txt";
    std::string logPath = folder + "/engine.log";
    WriteWholeFile(scriptPath, script);
    WriteWholeFile(logPath, "");
    Zorlin::CConfig info;
    info.GetValue("exe") = "/usr/bin/python3";
    // Each path is quoted so that spaces survive. extraSettings is appended unchanged after the
    // config's text.
    std::string command = "\"" + FakeEnginePath() + "\" \"" + scriptPath + "\" \"" + logPath + "\"";
    info.GetValue("command") = command.c_str();
    info.GetValue("link") = "https://engine.example/";
    std::string text = info.ToText(true).GetText();
    WriteWholeFile(folder + "/info.cfg", text + extraSettings);
    return logPath;
}

std::string CTestServices::ConsoleText(const std::string& title) const
{
    std::string all;
    // Concatenated in creation order. The result is empty when no console has the title.
    for (const auto& console : m_consoles)
        if (console.first == title)
            all += *console.second;
    return all;
}

std::string CTestServices::ConsoleTextStarting(const std::string& prefix) const
{
    std::string all;
    for (const auto& console : m_consoles)
        if (console.first.compare(0, prefix.size(), prefix) == 0)
            all += *console.second;
    return all;
}

int CTestServices::CountConsoles(const std::string& prefix) const
{
    int n = 0;
    for (const auto& console : m_consoles)
        if (console.first.compare(0, prefix.size(), prefix) == 0)
            ++n;
    return n;
}

} // namespace EngineTest
