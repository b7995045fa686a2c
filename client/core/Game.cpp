/*
 * Implements the base CGame session: it owns two player pointers, the board, the settings and PGN
 * tags, and the clocks shown to the user. Setup destroys any old players and makes two local ones,
 * Start hands each the board with its colour, and End destroys them and leaves play. UpdateClock
 * charges the mover's time before a move and RunClockForSideToMove restarts the clock window after
 * it, both through m_stopwatch and m_displayClocks (milliseconds, index 0 White, 1 Black).
 * TakeBackTo rewinds the players, board and clocks and puts the game back in play. Many virtual
 * hooks here do nothing and return defaults.
 */
#include "client/core/Game.h"

#include <wx/defs.h>

#include "client/core/AppServices.h"
#include "client/core/ChessView.h"
#include "client/core/ClockView.h"
#include "client/core/FrameView.h"
#include "client/core/GameRecord.h"
#include "client/core/LocalPlayer.h"
#include "client/core/Prompt.h"
#include "foundation/AtomicFile.h"
#include "foundation/Drive.h"
#include "foundation/File.h"
#include "foundation/URL.h"

using Zorlin::CAutoPointer;
using Zorlin::CFile;
using Zorlin::CString;

// Maps a result code to its PGN text; codes outside the four results give an empty string.
const char* ResultText(int result)
{
    switch (result) {
    case RESULT_NONE: return "*";
    case RESULT_WHITE_WINS: return "1-0";
    case RESULT_BLACK_WINS: return "0-1";
    case RESULT_DRAW: return "1/2-1/2";
    default: return "";
    }
}

int ResultFromText(const CString& text)
{
    // Tries codes 1 to 3 in turn, relying on the results being numbered contiguously; "*" and
    // unknown text both end as RESULT_NONE.
    for (int code = RESULT_WHITE_WINS; code <= RESULT_DRAW; ++code)
        if (text == ResultText(code))
            return code;
    return RESULT_NONE;
}

CGame::CGame()
    : m_timeControl(TIME_NONE), m_movesPerPeriod(0), m_seconds(0.0), m_savedPly(-1), m_inPlay(false),
      m_players{ nullptr, nullptr }, m_displayClocks{ 0.0, 0.0 }, m_result(RESULT_NONE),
      m_record(std::make_shared<SGameRecord>())
{
    // The PGN Seven Tag Roster plus TimeControl is seeded empty, so that every one of them exists
    // in m_tags from the start.
    static const char* const kTags[] = { "Event", "Site", "Date", "Round", "White", "Black", "Result", "TimeControl" };
    for (const char* tag : kTags)
        m_tags[tag] = "";
    m_settings.GetValue("type") = "Dummy";
}

CGame::~CGame()
{
    DestroyPlayers();
}

void CGame::DestroyPlayers()
{
    // Each slot is taken by reference so that it is nulled in m_players itself.
    for (CPlayer*& player : m_players) {
        CPlayer* doomed = player;
        player = nullptr; // cleared first: Destroy may call back into the game
        if (doomed)
            doomed->Destroy();
    }
}

// Overwrites both slots without destroying what they held; Setup calls DestroyPlayers first.
void CGame::SetPlayers(CPlayer* first, CPlayer* second)
{
    m_players[0] = first;
    m_players[1] = second;
    for (CPlayer* player : m_players)
        if (player)
            player->SetGame(this);
}

CFrameView* CGame::GetFrame()
{
    return GetAppServices().GetFrameView();
}

CChessView* CGame::GetChessView()
{
    CFrameView* frame = GetFrame();
    return frame ? frame->GetChessView() : nullptr;
}

CClockView* CGame::GetClockView()
{
    CFrameView* frame = GetFrame();
    return frame ? frame->GetClockView() : nullptr;
}

// ------------------------------------------------------------ life cycle

void CGame::Destroy()
{
    // The game must have been allocated with new, and the caller must not touch it after this
    // returns.
    delete this;
}

bool CGame::Setup()
{
    // The old players go before the new ones are made, so no stale pointer remains in m_players.
    DestroyPlayers();
    m_board.SetupStartPosition();
    CPlayer* white = new CLocalPlayer();
    CPlayer* black = new CLocalPlayer();
    white->SetColour(WHITE);
    black->SetColour(BLACK);
    SetPlayers(white, black);
    return true;
}

void CGame::Start()
{
    // A fresh start clears any earlier result; the board itself is left as Setup or the caller
    // left it.
    m_result = RESULT_NONE;
    if (m_players[0])
        m_players[0]->StartGame(&m_board, WHITE);
    if (m_players[1])
        m_players[1]->StartGame(&m_board, BLACK);
    m_inPlay = true;
}

void CGame::End()
{
    DestroyPlayers();
    m_inPlay = false;
}

void CGame::SendPosition()
{
    for (CPlayer* player : m_players)
        if (player)
            player->SetPosition(m_board);
}

void CGame::Reset()
{
    // End has already nulled the players, so the DestroyPlayers call inside Setup finds nothing
    // more to destroy.
    End();
    Setup();
    Start();
}

void CGame::OfferDraw(int) {}
void CGame::Resign(int) {}
void CGame::SendChat(const CString&, const CString&) {}
void CGame::OnPenStroke(bool, int, int) {}
void CGame::Poll() {}

double CGame::GetMillisecondsToFlag() const
{
    // The clock runs from the first move on, as UpdateClock charges it.
    if (!m_inPlay || m_result != RESULT_NONE || m_timeControl == TIME_NONE || !(m_seconds > 0.0) ||
        m_board.GetPly() == 0)
        return -1.0;
    int side = m_board.GetSideToMove() == BLACK ? 1 : 0;
    // Example: 60000 ms on the display clock and 15000 ms on the stopwatch leave 45000; an overrun
    // is clamped to 0 rather than going negative.
    double left = m_displayClocks[side] - double(m_stopwatch.Time());
    return left > 0.0 ? left : 0.0;
}
void CGame::OnGameOver() {}
void CGame::OnClearAnnotation() {}
bool CGame::RequestRestore(const Zorlin::CConfig&) { return false; }

void CGame::GetStatusPage(CString& out)
{
    out = "notinplay.htm";
}

CPlayer* CGame::GetPlayer(int side)
{
    // SIDE_TO_MOVE (2) is resolved to the colour whose turn it is before the two slots are
    // compared.
    if (side == SIDE_TO_MOVE)
        side = m_board.GetSideToMove();
    // Falls back to the second slot without checking its colour, so callers that need an exact
    // colour must check it, as WritePlayerPictures does.
    if (m_players[0] && m_players[0]->GetColour() == side)
        return m_players[0];
    return m_players[1];
}

bool CGame::FindLocalPlayer(CPlayer*& out)
{
    // White is tried first, so when both players are local, White's player is the one returned.
    for (int colour : { WHITE, BLACK }) {
        CPlayer* player = GetPlayer(colour);
        if (player && player->IsLocal()) {
            out = player;
            return true;
        }
    }
    return false;
}

bool CGame::FindRemotePlayer(CPlayer*& out)
{
    for (int colour : { WHITE, BLACK }) {
        CPlayer* player = GetPlayer(colour);
        if (player && !player->IsLocal()) {
            out = player;
            return true;
        }
    }
    return false;
}

// A game decided on the board is no longer in play: Game Over keeps it.
bool CGame::HasUnsavedPlay() const
{
    // m_savedPly starts at -1, so any ply of a game in play, 0 included, counts as unsaved until a
    // save sets it.
    return m_inPlay && m_result == RESULT_NONE && m_board.GetPly() != m_savedPly;
}

bool CGame::QueryClose()
{
    if (!HasUnsavedPlay())
        return true;
    CFrameView* frame = GetFrame();
    int answer = GetPrompt().ShowMessage("Do you wish to save the current game?", "End Game",
                                         wxYES_NO | wxCANCEL | wxICON_QUESTION,
                                         frame ? frame->GetWindow() : nullptr);
    // Yes closes only when a frame exists and its save succeeds; Cancel, and a failed save, keep
    // the game open.
    if (answer == wxYES)
        return frame && frame->SaveGame();
    return answer == wxNO;
}

bool CGame::ConfirmLeave()
{
    return QueryClose();
}

// ------------------------------------------------------------ clocks

void CGame::SetTimeControl(TimeControlType type, int moves, double seconds)
{
    m_timeControl = type;
    m_movesPerPeriod = moves;
    m_seconds = seconds;
    switch (type) {
    case TIME_CONVENTIONAL:
        // Each value is emptied and then has the number appended, so the setting holds only the
        // new number as text.
        m_settings.GetValue("timecontrol.moves") = "";
        m_settings.GetValue("timecontrol.moves").Append(moves);
        m_settings.GetValue("timecontrol.seconds") = "";
        m_settings.GetValue("timecontrol.seconds").Append(seconds);
        m_board.SetTimeControl(moves, seconds);
        m_settings.GetValue("timecontrol.type") = "conventional";
        break;
    case TIME_BLITZ:
        m_settings.GetValue("timecontrol.seconds") = "";
        m_settings.GetValue("timecontrol.seconds").Append(seconds);
        m_board.SetTimeLimit(seconds);
        m_settings.GetValue("timecontrol.type") = "blitz";
        break;
    case TIME_NONE:
        m_settings.GetValue("timecontrol.type") = "none";
        break;
    default:
        m_settings.GetValue("timecontrol.type") = "?";
        break;
    }
    // Both sides are set to the full allowance in milliseconds (300 s gives 300000) with the clock
    // stopped, until play runs it.
    if (CClockView* clock = GetClockView()) {
        clock->Stop();
        clock->SetTime(seconds * 1000.0, seconds * 1000.0, m_board.GetSideToMove());
        // A timed game shows its clock from the start.
        if (type != TIME_NONE && seconds > 0.0)
            clock->SetShown(true);
    }
}

double CGame::UpdateClock()
{
    if (m_timeControl == TIME_NONE)
        return 0.0;
    CClockView* clock = GetClockView();
    int side = m_board.GetSideToMove() == BLACK ? 1 : 0;
    // White's first move is not charged: it resets both clocks to the full allowance, starts the
    // stopwatch and reports 0 elapsed.
    if (m_board.GetPly() == 0) {
        m_displayClocks[0] = m_displayClocks[1] = m_seconds * 1000.0;
        m_stopwatch.Start();
        if (clock)
            clock->SetTime(m_displayClocks[0], m_displayClocks[1], m_board.GetSideToMove());
        return 0.0;
    }
    double elapsed = double(m_stopwatch.Time());
    // The stopwatch restarts right after it is read, so the next mover's time counts from this
    // moment.
    m_stopwatch.Start();
    m_displayClocks[side] -= elapsed;
    // A new period begins after Black's last move of a period; a period of
    // no moves never refills.
    int perPeriod = m_board.GetMovesPerPeriod();
    // Ply is read before the move is made: at ply 79 Black makes its 40th move, 79 / 2 + 1 = 40,
    // and with 40 moves per period both clocks are set back to the full period, with no unused
    // time carried over.
    if (m_board.GetClockMode() == CLOCK_MOVES_PER_PERIOD && side == 1 && perPeriod > 0 &&
        (m_board.GetPly() / 2 + 1) % perPeriod == 0)
        m_displayClocks[0] = m_displayClocks[1] = m_seconds * 1000.0;
    if (clock)
        clock->SetTime(m_displayClocks[0], m_displayClocks[1], m_board.GetSideToMove());
    return elapsed;
}

void CGame::RunClockForSideToMove()
{
    CClockView* clock = GetClockView();
    if (!clock || m_timeControl == TIME_NONE || !m_inPlay)
        return;
    // Time already used on this move stays used (the clock may restart
    // mid-move, after a question).
    double shown[2] = {m_displayClocks[0], m_displayClocks[1]};
    // At ply 0 the stopwatch is not yet timing a move, so nothing is taken off.
    if (m_board.GetPly() > 0)
        shown[m_board.GetSideToMove() == BLACK ? 1 : 0] -= double(m_stopwatch.Time());
    clock->SetTime(shown[0], shown[1], m_board.GetSideToMove());
    clock->Start();
}

void CGame::ShowBoardClocks()
{
    // The board keeps clocks in seconds; the display clocks hold milliseconds.
    m_displayClocks[0] = m_board.GetClock(WHITE) * 1000.0;
    m_displayClocks[1] = m_board.GetClock(BLACK) * 1000.0;
    if (CClockView* clock = GetClockView()) {
        clock->SetTime(m_displayClocks[0], m_displayClocks[1], m_board.GetSideToMove());
        clock->SetShown(true);
    }
}

void CGame::TakeBackTo(int n)
{
    // n is clamped to the range 0 to the current ply, so an out-of-range request rewinds to the
    // start or changes nothing.
    if (n < 0)
        n = 0;
    if (n > m_board.GetPly())
        n = m_board.GetPly();
    // The players rewind before the board, and the clocks are then read from the rewound board.
    for (CPlayer* player : m_players)
        if (player)
            player->TakeBackTo(n);
    m_board.GoBackToMove(n);
    CClockView* clock = GetClockView();
    if (clock)
        clock->Stop();
    m_displayClocks[0] = m_board.GetClock(WHITE) * 1000.0;
    m_displayClocks[1] = m_board.GetClock(BLACK) * 1000.0;
    if (clock) {
        clock->SetTime(m_displayClocks[0], m_displayClocks[1], m_board.GetSideToMove());
        // As in UpdateClock, no clock runs before the first move.
        if (m_board.GetPly() > 0)
            clock->Start();
        // Reminders are loaded from the remaining time of the side now to move.
        clock->LoadReminders(m_displayClocks[m_board.GetSideToMove() == BLACK ? 1 : 0]);
    }
    // The mover's time counts from the takeback, not from the last move.
    m_stopwatch.Start();
    m_inPlay = true;
    m_result = RESULT_NONE;
    m_endNote = "";
    // Play goes on: the next end is this game's again, and replaces this one.
    m_record->over = false;
    if (CChessView* view = GetChessView()) {
        view->SyncScene();
        view->UpdateStatus();
    }
}

void CGame::BeginRecord()
{
    // Game Over windows still holding the old record keep it; only this game moves on to the new
    // one.
    m_record = std::make_shared<SGameRecord>();
}

// ------------------------------------------------------------ pictures

const char* PlayerPictureName(bool white)
{
    return white ? "/white.bmp" : "/black.bmp";
}

bool WritePlayerPicture(Zorlin::CDrive& userDrive, bool white, CFile& source)
{
    Zorlin::CURL path(PlayerPictureName(white));
    userDrive.GetFullPath(path, "");
    return Zorlin::WriteFileAtomically(path, source);
}

void CGame::WritePlayerPictures()
{
    // Into the user folder: what other players send never lands in the
    // program folder.
    Zorlin::CDrive& drive = GetAppServices().GetUserDrive();
    for (int colour : { WHITE, BLACK }) {
        CPlayer* player = GetPlayer(colour);
        // This check discards GetPlayer's fallback to the second slot when it does not hold this
        // colour.
        if (!player || player->GetColour() != colour)
            continue;
        CAutoPointer<CFile> photo;
        player->GetPhoto(photo);
        if (!photo || !photo->IsOpen())
            continue;
        // WritePlayerPicture copies from the file's current position, so the photo is rewound
        // first to be written whole.
        photo->Seek(0, CFile::kSeekStart);
        WritePlayerPicture(drive, colour == WHITE, *photo);
    }
}
