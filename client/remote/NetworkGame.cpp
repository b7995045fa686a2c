/*
 * Runs one direct network game, from listening or connecting through play until the connection
 * ends. Two timers poll at kPollMs. Pump runs PumpWork, which in order checks a pending connect,
 * accepts a caller, reads frames into m_protocol, checks the opening deadline, and tears down a
 * lost connection. The protocol calls back to begin the game, pass on moves, profiles, chat and
 * pen strokes. m_busy marks pump work in progress. While a box opened by that work runs, timer
 * events are handled by ReadBehindBox, which handles frames that open no box and holds at most one
 * that does. Destroy is put off until the work returns. Send failures only set m_lost, and the
 * next pump tears the connection down.
 */
#include "client/remote/NetworkGame.h"

#include <chrono>
#include <cstdlib>
#include <unistd.h>

#include <wx/app.h>
#include <wx/defs.h>

#include "client/core/AppServices.h"
#include "client/core/ChessApp.h"
#include "client/core/ChessFrame.h"
#include "client/core/ChessView.h"
#include "client/core/Console.h"
#include "client/core/FrameView.h"
#include "client/core/LocalPlayer.h"
#include "client/core/MediaSet.h"
#include "client/core/ProfileArchive.h"
#include "client/core/Prompt.h"
#include "client/remote/NetworkOpponents.h"
#include "client/remote/NetworkPlayer.h"
#include "client/view/BoardRenderer.h"
#include "client/view/ChatWindow.h"
#include "client/view/ChessWindow.h"
#include "foundation/BufferFile.h"
#include "foundation/MemFile.h"
#include "foundation/SilentPeer.h"

using Zorlin::CBuffer;
using Zorlin::CConfig;
using Zorlin::CString;

namespace {

// The steady clock does not jump with the wall clock, so changing the system time cannot move a
// deadline.
long NowMs()
{
    using namespace std::chrono;
    return long(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// What one pump reads at most, so a flood cannot hold the GUI.
const uint64_t kPumpByteBudget = 1u << 20;

// Null when there is no app or no frame yet; every caller checks for it.
CChessWindow* Canvas()
{
    CChessApp* app = GetChessApp();
    return app && app->m_frame ? app->m_frame->GetChessWindow() : nullptr;
}

wxWindow* MainWindow()
{
    CFrameView* frame = CGame::GetFrame();
    return frame ? frame->GetWindow() : nullptr;
}

} // namespace

CNetworkGame::CNetworkGame()
    : m_mode(kNeither), m_server(-1), m_connecting(false), m_connectTimeoutMs(kConnectTimeoutMs), m_connectDeadline(0),
      m_openingLimitMs(kOpeningLimitMs),
      m_openingDeadline(0), m_protocol(*this, m_board),
      m_listener(nullptr), m_playerConnected(false), m_colourChoice(2), m_penDown(false), m_busy(false),
      m_readingBehindBox(false), m_destroyRequested(false), m_lost(false), m_profileReceived(false)
{
    // Marks the saved settings as a network game.
    m_settings.GetValue("type") = "NetworkGame";
    m_board.SetupStartPosition();
    m_console.reset(GetAppServices().CreateConsole("Network Game - Console"));
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, &CNetworkGame::OnTimer, this, m_timer.GetId());
    // m_timer drives Pump. m_boxTimer only acts while m_busy is set, so reading goes on behind a
    // box even if m_timer's own event is the one blocked.
    m_timer.Start(kPollMs);
    m_boxTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &CNetworkGame::OnBoxTimer, this, m_boxTimer.GetId());
    m_boxTimer.Start(kPollMs);
}

CNetworkGame::~CNetworkGame()
{
    m_timer.Stop();
    m_boxTimer.Stop();
    // Cleared first, so the teardown below cannot call back into a dialog.
    m_listener = nullptr;
    DestroyPlayers();
    CloseConnection();
    CloseServer();
}

void CNetworkGame::Destroy()
{
    m_listener = nullptr;
    // While the work is running, deletion is left to Pump, which checks m_destroyRequested after
    // PumpWork returns.
    if (m_busy) {
        // A frame's handler is still on the stack: the game goes when it returns.
        m_destroyRequested = true;
        return;
    }
    delete this;
}

void CNetworkGame::OnTimer(wxTimerEvent&)
{
    Pump();
}

void CNetworkGame::OnBoxTimer(wxTimerEvent&)
{
    if (m_busy)
        ReadBehindBox();
}

// ------------------------------------------------------------ log and dialog

void CNetworkGame::Log(const CString& text)
{
    if (m_console)
        m_console->PrintString(text);
}

void CNetworkGame::Status(const CString& text)
{
    if (m_listener)
        m_listener->AddStatusLine(text);
}

// After the game has begun m_listener is null, so state changes reach no dialog.
void CNetworkGame::TellListener(int state)
{
    if (m_listener)
        m_listener->OnNetworkState(state);
}

bool CNetworkGame::AskYesNo(const CString& text, const CString& caption)
{
    return GetPrompt().ShowMessage(text, caption, wxYES_NO | wxICON_QUESTION, MainWindow()) == wxYES;
}

void CNetworkGame::Tell(const CString& text, const CString& caption)
{
    GetPrompt().ShowMessage(text, caption, wxOK | wxICON_INFORMATION, MainWindow());
}

// ------------------------------------------------------------ connections

bool CNetworkGame::StartServer(int port)
{
    // Any earlier listener is closed first, so a second Start replaces it.
    m_mode = kHosting;
    CloseServer();
    m_server = NetSocket::Listen(port);
    if (m_server < 0) {
        Log("Couldn't start server\n");
        Status("Could not start server.");
        return false;
    }
    Log("Server started. Listening...\n");
    CString line;
    line.AppendFormat("Server started (port %i). Waiting for second player...", GetServerPort());
    Status(line);
    TellListener(kListening);
    return true;
}

void CNetworkGame::StopServer()
{
    if (m_server < 0)
        return;
    CloseServer();
    // Only a connection still in its opening goes; a begun game keeps its connection when the
    // listener closes.
    if (m_connection && !m_protocol.HasBegun()) {
        // A player still in the opening goes with the listener.
        Log("Connection closed before the game began\n");
        CloseConnection();
        m_protocol.Reset();
        m_playerConnected = false;
    }
    Status("Server stopped.");
    TellListener(kStopped);
}

void CNetworkGame::CloseServer()
{
    if (m_server >= 0)
        close(m_server);
    m_server = -1;
}

bool CNetworkGame::Connect(const char* host)
{
    m_mode = kJoining;
    // Any earlier attempt or connection is closed, so only one exists at a time.
    Disconnect();
    // The default is "0", and port 0 makes Start fail at once, so an unset port reports an
    // immediate failure.
    const CString portText = GetAppServices().GetProgramSettings().GetValueOr("network.port", "0");
    const int port = std::atoi(portText.GetText());
    Log("Client socket created\n");
    Status("Contacting server.");
    // One deadline for the name's lookup and the connection.
    m_connectDeadline = NowMs() + m_connectTimeoutMs;
    // A false return means the attempt failed at once; ConnectFailed records why, and the dialog
    // shows it.
    if (!m_attempt.Start(host, port)) {
        ConnectFailed();
        return false;
    }
    m_connecting = true;
    return true;
}

void CNetworkGame::Disconnect()
{
    m_attempt.Cancel();
    m_connecting = false;
    CloseConnection();
}

CString CNetworkGame::GetConnectFailure() const
{
    return NetSocket::DescribeConnectFailure(m_attempt.GetFailure()).c_str();
}

void CNetworkGame::ConnectFailed()
{
    m_attempt.Cancel();
    m_connecting = false;
    m_mode = kNeither;
    CString cause = GetConnectFailure();
    // The space is added only for a non-empty cause, so an unknown cause gives "Could not
    // connect." with nothing after it.
    if (!cause.IsEmpty())
        cause = " " + cause;
    Log("Unable to connect." + cause + "\n");
    Status("Could not connect." + cause);
}

void CNetworkGame::CheckConnect()
{
    // Waits 0 ms, so the poll never holds up the GUI; the deadline is checked only while the
    // attempt is pending.
    NetSocket::CConnectAttempt::EState state = m_attempt.Check(0);
    if (state == NetSocket::CConnectAttempt::kPending) {
        if (NowMs() < m_connectDeadline)
            return;
        // A lookup still unanswered is abandoned: its late answer changes nothing.
        m_attempt.GiveUp();
        state = NetSocket::CConnectAttempt::kFailed;
    }
    // Whether it succeeded or failed, the attempt is over, so PumpWork stops calling this.
    m_connecting = false;
    if (state != NetSocket::CConnectAttempt::kConnected) {
        ConnectFailed();
        TellListener(kConnectFailed);
        return;
    }
    // The socket leaves the attempt here, so cancelling the attempt later cannot close the live
    // connection.
    TakeConnection(m_attempt.TakeSocket());
    Log("Connection successful!\n");
    Status("Player connected.");
    int port = 0;
    const CString peer = m_connection->GetPeerAddress(port);
    CString line;
    line.AppendFormat("%s:%i\n", peer.GetText(), port);
    Log(line);
    Status(peer);
}

void CNetworkGame::TakeConnection(int fd)
{
    // A peer whose network goes silent is lost as one that closes the connection.
    Zorlin::EndWhenPeerSilent(fd);
    m_connection.reset(new CSocketBytes(fd));
    m_reader.Reset();
    m_protocol.Reset();
    // The protocol learns which side of the opening this end plays, from m_mode set by Connect or
    // StartServer.
    m_protocol.SetJoining(m_mode == kJoining);
    // Per-connection flags start clear, so a profile from the previous peer does not block the new
    // one's.
    m_lost = false;
    m_profileReceived = false;
}

void CNetworkGame::CloseConnection()
{
    m_connection.reset();
    m_reader.Reset();
    // A frame held back from the old connection is dropped, so it is never handled as the new
    // peer's.
    m_held = SHeldFrame();
}

void CNetworkGame::AcceptPlayer()
{
    // The listener does not block, so this returns -1 at once when nobody is calling.
    const int fd = NetSocket::AcceptWaiting(m_server);
    if (fd < 0)
        return;
    if (m_playerConnected) {
        close(fd);
        Log("Connection rejected.\n");
        return;
    }
    Log("Client connected\n");
    Status("Player connected!");
    TellListener(kPlayerConnected);
    TakeConnection(fd);
    Log("Connection accepted.\n");
    m_playerConnected = true;
    // The listener stays open until the player answers: later callers wait
    // in its queue, to be taken should this one never answer.
    const int colour = ChooseColour();
    // The colour box can let other handlers run, such as the host dialog's Stop, which closes the
    // connection; so it is checked again.
    if (!m_connection)
        return;
    // The player must answer before this deadline; CheckOpening drops it otherwise.
    m_openingDeadline = NowMs() + m_openingLimitMs;
    const CString id = GetAppServices().GetUserSettings().GetValueOr("profile.id", "");
    // The local profile id is sent only when it passes IsProfileId; otherwise an empty id goes.
    m_protocol.OpenAsHost(colour, IsProfileId(id) ? id : CString());
}

int CNetworkGame::ChooseColour()
{
    int colour = m_colourChoice;
    // Asks again until the answer is WHITE or BLACK, so dismissing the box does not skip the
    // choice.
    while (colour != WHITE && colour != BLACK) {
        Zorlin::CArray<CString> choices;
        choices.Add("White");
        choices.Add("Black");
        colour = GetPrompt().AskChoice("What do you wish to play?", "Network Game", choices, MainWindow(), 200, 150);
    }
    return colour;
}

void CNetworkGame::CheckOpening()
{
    // Only a host waiting for the joiner's answer has a deadline.
    if (!m_protocol.IsAwaitingJoiner() || NowMs() < m_openingDeadline)
        return;
    CString line;
    line.AppendFormat("No answer from the player in %g s: connection closed\n", m_openingLimitMs / 1000.0);
    Log(line);
    // In the same PumpWork pass, the m_lost check that follows closes the connection. A limit of
    // 15000 ms is logged as 15 s.
    m_lost = true;
}

// ------------------------------------------------------------ polling

void CNetworkGame::Pump()
{
    // Set only while PumpWork runs, so getting here means a box inside that work is running the
    // event loop.
    if (m_busy) {
        // Only a box opened by our own work lets events in here.
        ReadBehindBox();
        return;
    }
    m_busy = true;
    PumpWork();
    m_busy = false;
    // A Destroy made during the work takes effect here, once m_busy is clear.
    if (!m_destroyRequested)
        return;
    // Possibly under our own timer's event: gone once the event has returned.
    m_timer.Stop();
    m_boxTimer.Stop();
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->CallAfter([game = this] { delete game; });
    else
        delete this;
}

void CNetworkGame::PumpWork()
{
    if (m_connecting)
        CheckConnect();
    if (m_server >= 0 && !m_playerConnected)
        AcceptPlayer();
    if (m_connection && !m_lost)
        ReceiveFrames();
    if (m_connection && !m_lost)
        CheckOpening();
    // A loss flagged by any step above is handled in the same pass. It is skipped when deletion is
    // pending, because the game is going anyway.
    if (m_lost && !m_destroyRequested)
        OnConnectionLost();
}

void CNetworkGame::ReceiveFrames()
{
    // The byte budget counts from this read position; bytes read during an earlier pump do not
    // count.
    const uint64_t start = m_connection->GetBytesRead();
    const long until = NowMs() + kPumpTimeMs;
    // Loops until a frame readies a move, time or the byte budget runs out, no bytes come, or the
    // connection ends.
    while (m_connection && !m_lost && !m_destroyRequested) {
        const uint64_t before = m_connection->GetBytesRead();
        uint32_t type = 0;
        CBuffer payload;
        uint64_t position = 0;
        const CNetFrameReader::EStep step = NextFrame(type, payload, position);
        if (step == CNetFrameReader::kFrame) {
            m_protocol.HandleFrame(type, payload, position);
            // The board takes a move before the next frame is looked at.
            if (m_protocol.MadeMoveReady() || NowMs() >= until)
                return;
            continue;
        }
        // A closed socket and a bad frame both end the connection, but only through m_lost, for
        // PumpWork to act on.
        if (step == CNetFrameReader::kEnded || step == CNetFrameReader::kBad) {
            Log(step == CNetFrameReader::kBad ? "Bad frame: connection closed\n" : "Socket Lost!\n");
            m_lost = true;
            return;
        }
        // Nothing more has arrived; a part of a frame waits for the rest.
        const uint64_t now = m_connection->GetBytesRead();
        // No progress, more than kPumpByteBudget bytes read this pump, or kPumpTimeMs gone: the
        // rest waits for the next tick.
        if (now == before || now - start > kPumpByteBudget || NowMs() >= until)
            return;
    }
}

CNetFrameReader::EStep CNetworkGame::NextFrame(uint32_t& type, CBuffer& payload, uint64_t& position)
{
    // A frame held behind a box is served before anything else, so it keeps its place ahead of the
    // bytes still in the socket.
    if (m_held.waiting) {
        m_held.waiting = false;
        type = m_held.type;
        payload = m_held.payload;
        position = m_held.position;
        m_held.payload = CBuffer();
        return CNetFrameReader::kFrame;
    }
    const CNetFrameReader::EStep step = m_reader.Step(*m_connection);
    if (step == CNetFrameReader::kFrame) {
        type = m_reader.GetType();
        payload = m_reader.GetPayload();
        // The position is the count of bytes read once the frame has been taken.
        position = m_connection->GetBytesRead();
    }
    return step;
}

// ------------------------------------------------------------ reading while a box is open

void CNetworkGame::ReadBehindBox()
{
    // One frame at most waits, so the peer cannot pile frames up here;
    // what comes after it stays in the socket.
    const int kMaxSteps = 256;
    // Re-entry, a frame already held, no connection, a loss or a pending deletion each stop the
    // read here.
    if (m_readingBehindBox || m_held.waiting || !m_connection || m_lost || m_destroyRequested)
        return;
    // Guards against a nested call when both timers fire while a box is open.
    m_readingBehindBox = true;
    for (int n = 0; n < kMaxSteps && m_connection && !m_lost && !m_destroyRequested; ++n) {
        // The board takes a ready move before anything after it is looked at.
        if (HasReadyMove())
            break;
        const uint64_t before = m_connection->GetBytesRead();
        const CNetFrameReader::EStep step = m_reader.Step(*m_connection);
        if (step == CNetFrameReader::kEnded || step == CNetFrameReader::kBad) {
            Log(step == CNetFrameReader::kBad ? "Bad frame: connection closed\n" : "Socket Lost!\n");
            m_lost = true;
            break;
        }
        if (step != CNetFrameReader::kFrame) {
            // A part of a frame: on while bytes come.
            if (m_connection->GetBytesRead() == before)
                break;
            continue;
        }
        // A frame that would open another box is held for NextFrame instead of nesting boxes;
        // others are handled at once.
        if (!CNetworkProtocol::OpensNoBox(m_reader.GetType())) {
            m_held.waiting = true;
            m_held.type = m_reader.GetType();
            m_held.payload = m_reader.GetPayload();
            m_held.position = m_connection->GetBytesRead();
            break;
        }
        m_protocol.HandleFrame(m_reader.GetType(), m_reader.GetPayload(), m_connection->GetBytesRead());
    }
    m_readingBehindBox = false;
}

void CNetworkGame::OnConnectionLost()
{
    // Cleared first, so the teardown runs once per loss.
    m_lost = false;
    // Read before Reset clears the protocol's state.
    const bool begun = m_protocol.HasBegun();
    CloseConnection();
    m_protocol.Reset();
    m_playerConnected = false;
    if (!begun) {
        Log("Connection lost before the game began\n");
        // A host still listening says nothing to the dialog. The listener stays open and the next
        // caller can take the seat.
        if (m_mode == kHosting && IsListening()) {
            // The seat is free again for whoever calls next.
            Status("Connection lost. Waiting for second player...");
            return;
        }
        Status("Connection lost.");
        TellListener(kLost);
        return;
    }
    // Once a game has begun, the listener is closed, so nobody new can call in.
    CloseServer();
    if (CChessWindow* canvas = Canvas()) {
        if (CBoardRenderer* scene = canvas->GetScene())
            scene->ClearPen(1);
        canvas->RequestRedraw();
    }
    // A game that has already ended gets a chat notice; one still in play gets a box that urges a
    // save.
    if (!m_inPlay) {
        ShowNotice("Opponent has disconnected.");
        return;
    }
    m_inPlay = false;
    GetPrompt().ShowMessage("Opponent has disconnected!\n\nIf you have not finished playing you should save the game.",
                            "Network", wxOK, nullptr);
}

// ------------------------------------------------------------ the game begins

void CNetworkGame::BeginGame(const CString& opponentId, int colour)
{
    // Any colour other than WHITE or BLACK makes the local user choose.
    if (colour != WHITE && colour != BLACK)
        colour = ChooseColour();
    // Earlier players are destroyed before new ones are made, so the game never holds two sets.
    DestroyPlayers();
    m_board.SetupStartPosition();
    CLocalPlayer* local = new CLocalPlayer();
    CNetworkPlayer* remote = new CNetworkPlayer();
    SetPlayers(local, remote);
    local->StartGame(&m_board, colour);
    // The remote player always takes the colour opposite to the local one.
    remote->StartGame(&m_board, colour == WHITE ? BLACK : WHITE);
    remote->GetProperties().GetValue("id") = opponentId;
    m_protocol.Begin(colour);
    m_inPlay = true;
    m_result = RESULT_NONE;
    SendProfile();
    // A profile that came before the game began, and was held by ReceivedProfile, is applied now
    // that the remote player exists.
    if (!m_pendingOpponentId.IsEmpty())
        ApplyOpponentProfile(m_pendingOpponentId);
    TellListener(kBegun);
    // The dialog is done with the game once it has begun.
    m_listener = nullptr;
    ResetBoardView();
}

void CNetworkGame::BeginAsJoiner(int localColour, const CString& hostId)
{
    BeginGame(hostId, localColour);
}

void CNetworkGame::BeginAsHost(int localColour)
{
    // One opponent a game: later callers are refused by the system at once
    // instead of waiting on a listener nobody serves.
    CloseServer();
    BeginGame("", localColour);
}

void CNetworkGame::ResetBoardView()
{
    if (CChessView* view = GetChessView()) {
        view->ResetView(this, true, false);
        view->SyncScene();
        view->UpdateStatus();
    }
    if (CFrameView* frame = GetFrame()) {
        frame->RefreshFromGame();
        frame->ShowPosition();
    }
}

// The profile is written into memory, then copied out to be sent as one frame.
void CNetworkGame::SendProfile()
{
    Zorlin::CBufferFile out;
    out.Open("profile.rwf", Zorlin::CFile::kModeWrite | Zorlin::CFile::kModeCreate);
    if (!WriteNetworkProfile(out)) {
        Log("Profile not sent\n");
        return;
    }
    const uint32_t size = out.GetSize32();
    // An empty profile, one larger than NetPacket::kMaxProfile, or the all-ones size is dropped
    // without a log line.
    if (size == 0xFFFFFFFFu || size == 0 || size > NetPacket::kMaxProfile)
        return;
    CBuffer bytes;
    bytes.Resize(int(size));
    out.Seek(0, Zorlin::CFile::kSeekStart);
    out.Read(bytes.GetData(), size);
    Log("Sent profile\n");
    SendFrame(netpktProfile, &bytes);
}

void CNetworkGame::ReceivedProfile(const CBuffer& archive)
{
    Log("Recieved profile\n");
    // One question per connection: a peer that sends its profile again and
    // again does not keep the user answering.
    if (m_profileReceived) {
        Log("Profile ignored: the peer's profile has already come\n");
        return;
    }
    // Set before the profile is stored, so even a refused profile counts as this connection's one
    // profile.
    m_profileReceived = true;
    CString id;
    if (!StoreNetworkOpponent(archive, id)) {
        Log(CString("Profile refused: ") + kProfileRefused + "\n");
        return;
    }
    // The id is kept in m_pendingOpponentId until BeginGame can apply it; during play it is
    // applied at once.
    m_pendingOpponentId = id;
    if (m_inPlay)
        ApplyOpponentProfile(id);
}

void CNetworkGame::ApplyOpponentProfile(const CString& id)
{
    CNetworkPlayer* remote = GetNetworkPlayer();
    CString name, email;
    // Nothing changes when the remote player is not there yet or the id is not among the stored
    // opponents.
    if (!remote || !FindNetworkOpponent(id, name, email))
        return;
    Zorlin::CConfig& properties = remote->GetProperties();
    properties.GetValue("name") = name;
    properties.GetValue("id") = id;
    properties.GetValue("type") = "CNetworkPlayer";
    properties.GetValue("link") = email;
    WritePlayerPictures();
    if (CChessApp* app = GetChessApp())
        if (app->m_frame)
            app->m_frame->UpdateGamePanel();
}

// ------------------------------------------------------------ what the peer does

void CNetworkGame::SendFrame(uint32_t type, const CBuffer* payload)
{
    // With no open connection the frame is dropped without a word.
    if (!m_connection || !m_connection->IsOpen())
        return;
    if (!NetPacket::Send(*m_connection, type, payload)) {
        // Torn down by the next pump, never under a handler.
        Log("Send failed\n");
        m_lost = true;
    }
}

uint64_t CNetworkGame::GetArrivedBytes()
{
    if (!m_connection)
        return 0;
    // Counts what has been read plus what is still waiting to be read.
    return m_connection->GetBytesRead() + m_connection->GetBytesWaiting();
}

CNetworkPlayer* CNetworkGame::GetNetworkPlayer() const
{
    // Null before BeginGame creates the players, or when that slot holds another kind of player.
    return dynamic_cast<CNetworkPlayer*>(m_players[1]);
}

bool CNetworkGame::HasReadyMove()
{
    CNetworkPlayer* remote = GetNetworkPlayer();
    return remote && remote->HasMove();
}

CString CNetworkGame::GetOpponentName()
{
    CNetworkPlayer* remote = GetNetworkPlayer();
    return remote ? remote->GetProperty("name") : CString();
}

void CNetworkGame::ReadyOpponentMove(const CMove& move)
{
    CNetworkPlayer* remote = GetNetworkPlayer();
    if (!remote)
        return;
    remote->SetReadyMove(move);
    // Played on the next turn of the event loop, not the next 100 ms tick;
    // queued, as this runs inside a pump that the tick itself may have called.
    if (CChessWindow* canvas = Canvas())
        canvas->CallAfter([canvas] { PlayReadyMove(*canvas); });
}

void CNetworkGame::PlayReadyMove(CChessWindow& canvas)
{
    // The tick takes a player's move only once the scene is quiet, so a
    // move that came during the last capture's fade or a castling rook's
    // slide would wait for it, the mover's clock running. The scene queues
    // its slide behind the running one instead.
    CNetworkGame* game = dynamic_cast<CNetworkGame*>(canvas.GetGame());
    CNetworkPlayer* remote = game ? game->GetNetworkPlayer() : nullptr;
    // When the move cannot be played now, the normal tick runs instead, and the move waits in the
    // remote player for a later one.
    if (!remote || !game->IsInPlay() || !canvas.IsEnabled() || !remote->HasMove() ||
        game->GetBoard().GetSideToMove() != remote->GetColour()) {
        canvas.Tick();
        return;
    }
    CMove ready;
    if (remote->GetMove(ready))
        canvas.PlayMove(ready, true);
}

void CNetworkGame::TakeBackTo(int plies)
{
    // A move still waiting would land on the taken-back position, so it is dropped first.
    if (CNetworkPlayer* remote = GetNetworkPlayer())
        remote->ClearReadyMove();
    CGame::TakeBackTo(plies);
    if (CFrameView* frame = GetFrame())
        frame->RefreshFromGame();
}

void CNetworkGame::EndDrawn()
{
    m_result = RESULT_DRAW;
    m_inPlay = false;
    if (CChessView* view = GetChessView())
        view->GameOver(0, 0);
}

void CNetworkGame::OpponentResigned()
{
    // The message shows even when the game was already over; the result is recorded only for a
    // game in play.
    Tell("Opponent has Resigned!", "You Win");
    if (!m_inPlay)
        return;
    m_inPlay = false;
    CPlayer* local = GetLocalPlayer();
    if (local)
        m_result = local->GetColour() == WHITE ? RESULT_WHITE_WINS : RESULT_BLACK_WINS;
    // Not passed back: the peer knows it resigned.
    if (CChessView* view = GetChessView())
        view->GameOver(1, 0);
}

void CNetworkGame::StartNewGame(int localColour)
{
    CPlayer* local = GetLocalPlayer();
    CNetworkPlayer* remote = GetNetworkPlayer();
    // Before BeginGame there are no players, so the request is ignored.
    if (!local || !remote)
        return;
    m_board.SetupStartPosition();
    remote->ClearReadyMove();
    local->StartGame(&m_board, localColour);
    remote->StartGame(&m_board, localColour == WHITE ? BLACK : WHITE);
    m_inPlay = true;
    m_result = RESULT_NONE;
    ResetBoardView();
}

void CNetworkGame::RestoreGame(CConfig& saved, int localColour)
{
    CPlayer* local = GetLocalPlayer();
    CNetworkPlayer* remote = GetNetworkPlayer();
    if (!local || !remote)
        return;
    Log("Restore network game\n");
    CString line;
    line.AppendFormat("Local player %s\n", localColour == WHITE ? "white" : "black");
    Log(line);
    remote->ClearReadyMove();
    local->StartGame(&m_board, localColour);
    remote->StartGame(&m_board, localColour == WHITE ? BLACK : WHITE);
    // The players are restarted before the board is reset, then the saved moves are replayed onto
    // the start position.
    m_board.SetupStartPosition();
    LoadMoves(saved, true);
    // The restored position is sent to the peer.
    SendPosition();
    if (CChessWindow* canvas = Canvas())
        if (CBoardRenderer* scene = canvas->GetScene()) {
            scene->Clear();
            scene->ClearMarks();
        }
    m_result = RESULT_NONE;
    m_inPlay = true;
    ResetBoardView();
}

void CNetworkGame::ShowChat(const CString& name, const CString& text)
{
    CChessApp* app = GetChessApp();
    if (!app || !app->m_frame)
        return;
    app->m_frame->ShowChat();
    if (CChatWindow* chat = app->m_frame->GetChatWindow())
        chat->AddMessage(name, text);
}

void CNetworkGame::ShowNotice(const CString& text)
{
    Log(text + "\n");
    CChessApp* app = GetChessApp();
    if (!app || !app->m_frame)
        return;
    if (CChatWindow* chat = app->m_frame->GetChatWindow())
        chat->AddNotice(text);
}

void CNetworkGame::Pen(uint32_t kind, float x, float y)
{
    CChessWindow* canvas = Canvas();
    CBoardRenderer* scene = canvas ? canvas->GetScene() : nullptr;
    if (!scene)
        return;
    // Board units: the board spans -0.5 to 0.5; far outside it nothing shows.
    const float limit = 4.0f;
    // Clamps to ±4 board units, so a peer's far-off point cannot throw the stroke out of the
    // scene: x = 10 becomes 4.
    x = x < -limit ? -limit : x > limit ? limit : x;
    y = y < -limit ? -limit : y > limit ? limit : y;
    // Back to this board's scene, which may be seen from the other side.
    const SScenePoint point = scene->BoardToPixels(SScenePoint{double(x), double(y)});
    x = float(point.x);
    y = float(point.y);
    scene->SetTime(CChessWindow::GetSeconds());
    // Pen-down plays the spray sound and starts a new stroke; pen-move extends it. Any other kind
    // clears the pen.
    if (kind == netpktPenDown) {
        if (CChessApp* app = GetChessApp()) {
            app->LoadMedia();
            if (CMediaSet* media = app->GetMediaSet())
                media->PlayEffect(CMediaSet::kSpray);
        }
        scene->PenMoveTo(1, x, y);
    } else if (kind == netpktPenMove) {
        scene->PenLineTo(1, x, y);
    } else {
        scene->ClearPen(1);
    }
    canvas->RequestRedraw();
}

// ------------------------------------------------------------ what the user does

void CNetworkGame::End()
{
    m_inPlay = false;
}

void CNetworkGame::Reset()
{
    // A reset needs a connected peer and a begun game; otherwise only a message shows.
    if (!IsConnected() || !m_protocol.HasBegun()) {
        Tell("Your opponent is not connected.", "Reset Game");
        return;
    }
    Zorlin::CArray<CString> choices;
    choices.Add("White");
    choices.Add("Black");
    const int choice = GetPrompt().AskChoice("What do you wish to play?", "Network Game", choices, MainWindow(), 200, 150);
    if (choice != WHITE && choice != BLACK)
        return;
    Tell("Request sent.", "Reset Game");
    // The request carries the colour the peer will play: the opposite of the local choice.
    m_protocol.RequestNewGame(choice == WHITE ? BLACK : WHITE);
}

void CNetworkGame::OfferDraw(int side)
{
    // The offer goes to the player on the other side from the one offering.
    CPlayer* other = GetPlayer(side == WHITE ? BLACK : WHITE);
    if (other)
        other->OfferDraw();
}

void CNetworkGame::SendChat(const CString& name, const CString& text)
{
    m_protocol.SendChat(name, text);
}

void CNetworkGame::OnPenStroke(bool down, int x, int y)
{
    if (!IsConnected())
        return;
    // The pen state is kept even when nothing is sent, so the next press is seen as a new stroke.
    const bool wasDown = m_penDown;
    m_penDown = down;
    // Only pressed positions during play are sent. Releasing the pen sends nothing.
    if (!m_inPlay || !down)
        return;
    // Board units, so the stroke lands on the same squares of a board seen
    // from the other side.
    SScenePoint board{double(x), double(y)};
    CChessWindow* canvas = Canvas();
    if (CBoardRenderer* scene = canvas ? canvas->GetScene() : nullptr)
        board = scene->PixelsToBoard(board);
    const CBuffer point = NetPacket::Pen(float(board.x), float(board.y));
    // The first point after a press goes as pen-down, later ones as pen-move, matching how Pen
    // starts and extends a stroke on the peer's side.
    SendFrame(wasDown ? netpktPenMove : netpktPenDown, &point);
}

void CNetworkGame::OnClearAnnotation()
{
    const CBuffer unused = NetPacket::PenClear();
    SendFrame(netpktPenClear, &unused);
}

bool CNetworkGame::RequestRestore(const CConfig& saved)
{
    // False when there is no begun game with a connected peer, so the caller knows the request was
    // not sent.
    if (!IsConnected() || !m_protocol.HasBegun())
        return false;
    const CString id = GetAppServices().GetUserSettings().GetValueOr("profile.id", "");
    m_protocol.RequestRestore(saved, id);
    return true;
}
