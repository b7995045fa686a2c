/*
 * Runs the client's connection to the online server. On connecting it sends an opening text, the
 * protocol number and a login in one write, then starts a keep-alive timer. Incoming packets are
 * decoded here: login confirmation, admin messages, alerts, kicks, the client id and new-player
 * notices are handled directly, and every other type goes to the current listener. A listener
 * replaced while one of its handlers is running is kept in m_retired and deleted once dispatch
 * unwinds. m_alive points at a flag on OnPacket's stack, so a handler that destroys the session
 * lets OnPacket return without touching members. Two file-level globals outlive any session: the
 * last opponent's id and a one-shot request to start searching.
 */
#include "client/remote/GridmoorSession.h"

#include <cstring>
#include <strings.h>

#include <wx/event.h>
#include <wx/timer.h>

#include "client/core/AppServices.h"
#include "client/core/ChessApp.h"
#include "client/core/ChessFrame.h"
#include "client/core/Console.h"
#include "client/core/MediaSet.h"
#include "client/dialogs/HtmlMessageBox.h"
#include "client/dialogs/LinkHandler.h"
#include "client/dialogs/MenuBar.h"
#include "client/view/HtmlPopup.h"
#include "foundation/Config.h"
#include "foundation/OutputStream.h"
#include "foundation/PacketStream.h"

using Zorlin::CBuffer;
using Zorlin::CBufferFile;
using Zorlin::CConfig;
using Zorlin::CFile;
using Zorlin::CString;

const char* const CGridmoorSession::kOpeningText = "multiserver session begin";

namespace {

const char* const kAccount = "plumo";
const char* const kClientName = "Rookwell Lite Lite v1.24";

// Zero means no opponent to avoid; otherwise ArmPlayerNotify sends it as an avoid line.
uint32_t g_lastOpponentId = 0;
// Set by the notice's find-opponent link and read once through TakeStartSearchAtOnce.
bool g_startSearchAtOnce = false;

CConfig& UserSettings()
{
    return GetAppServices().GetUserSettings();
}

// A batch on the connection's output: everything inside leaves in one write.
class CBatch {
public:
    explicit CBatch(Zorlin::COutputStream& out) : m_out(out) { m_out.Begin(); }
    ~CBatch() { m_out.End(); }

private:
    Zorlin::COutputStream& m_out;
};

} // namespace

// Sends a keep-alive every kKeepAliveMs for as long as it exists. It does not own the session, so
// the session destroys it in StopKeepAlive before going away.
class CKeepAliveTimer : public wxEvtHandler {
public:
    explicit CKeepAliveTimer(CGridmoorSession* session) : m_timer(this, wxID_ANY), m_session(session)
    {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_session->SendKeepAlive(); });
        m_timer.Start(CGridmoorSession::kKeepAliveMs);
    }
    ~CKeepAliveTimer() override { m_timer.Stop(); }

private:
    wxTimer m_timer;
    CGridmoorSession* m_session;
};

class CSessionNotifyHandler : public CLinkHandler {
public:
    explicit CSessionNotifyHandler(CGridmoorSession* session) : m_session(session) {}
    // Links compare case-insensitively. The find-opponent link sets the one-shot search flag and
    // posts the play-online menu command to the frame's handler. The close link arms the
    // notification again, and any other link returns false.
    bool HandleLink(const CString& link) override
    {
        if (strcasecmp(link.GetText(), "find opponent") == 0) {
            CGridmoorSession::SetStartSearchAtOnce(true);
            CChessApp* app = GetChessApp();
            if (app && app->m_frame) {
                wxCommandEvent command(wxEVT_MENU, ID_MENU_PLAY_ONLINE);
                app->m_frame->GetEventHandler()->AddPendingEvent(command);
            }
            return true;
        }
        if (strcasecmp(link.GetText(), "close") == 0) {
            m_session->ArmPlayerNotify(true);
            return true;
        }
        return false;
    }

private:
    CGridmoorSession* m_session;
};

CGridmoorSession::CGridmoorSession()
    : m_loginSent(false), m_loggedIn(false), m_connected(false), m_notifyWaiting(false), m_clientId(0),
      m_listener(new CDefaultSessionListener()), m_dispatching(0), m_sendFile(&m_sendBuffer, CFile::kLineLf),
      m_log(GetAppServices().CreateConsole("Gridmoor Log")), m_notifyHandler(new CSessionNotifyHandler(this)),
      m_alive(nullptr)
{
    m_sendBuffer.Resize(16384);
    m_sendBuffer.Resize(0);
}

CGridmoorSession::~CGridmoorSession()
{
    // An OnPacket still on the stack sees its flag go false and returns at once instead of
    // restoring m_alive in a deleted object.
    if (m_alive)
        *m_alive = false;
    StopKeepAlive();
    delete m_log;
    m_log = nullptr;
    delete m_listener;
    for (CSessionListener* listener : m_retired)
        delete listener;
}

void CGridmoorSession::Destroy()
{
    // The log is detached before deleting, so the destructor finds m_log null and does not delete
    // it twice; after delete this the caller must not touch the session.
    CConsole* log = m_log;
    m_log = nullptr;
    delete log;
    delete this;
}

uint32_t CGridmoorSession::GetLastOpponentId()
{
    return g_lastOpponentId;
}

void CGridmoorSession::SetLastOpponentId(uint32_t id)
{
    g_lastOpponentId = id;
}

bool CGridmoorSession::TakeStartSearchAtOnce()
{
    // One-shot: reading the flag clears it, so only the first caller sees true.
    const bool at = g_startSearchAtOnce;
    g_startSearchAtOnce = false;
    return at;
}

void CGridmoorSession::SetStartSearchAtOnce(bool at)
{
    g_startSearchAtOnce = at;
}

void CGridmoorSession::LogLine(const char* text)
{
    if (!m_log)
        return;
    m_log->Write(text);
    m_log->NewLine();
}

void CGridmoorSession::SetListener(CSessionListener* listener)
{
    // Null installs a default listener. Passing the current listener again returns early, so it is
    // never deleted while still in use.
    if (!listener)
        listener = new CDefaultSessionListener();
    if (listener == m_listener)
        return;
    // A handler that installs its successor is still running on the old
    // listener: it goes once the handler has returned.
    if (m_dispatching > 0)
        m_retired.push_back(m_listener);
    else
        delete m_listener;
    m_listener = listener;
}

void CGridmoorSession::ReportState(int state)
{
    // The listener is held in a local because the handler may install a successor. For example, if
    // listener A calls SetListener(B) inside OnSessionState, m_dispatching is 1, so A goes to
    // m_retired, finishes running, and is deleted here once the count is back at 0.
    CSessionListener* listener = m_listener;
    ++m_dispatching;
    listener->OnSessionState(state);
    --m_dispatching;
    if (m_dispatching == 0 && !m_retired.empty()) {
        // The retired list is moved into a local before deleting, so a destructor that retires
        // another listener does not change the vector being walked.
        std::vector<CSessionListener*> retired;
        retired.swap(m_retired);
        for (CSessionListener* old : retired)
            delete old;
    }
}

bool CGridmoorSession::PassToListener(const CPacketHeader& header, CFile& body)
{
    CSessionListener* listener = m_listener;
    ++m_dispatching;
    const bool answer = listener->OnPacket(header, body);
    --m_dispatching;
    if (m_dispatching == 0 && !m_retired.empty()) {
        std::vector<CSessionListener*> retired;
        retired.swap(m_retired);
        for (CSessionListener* old : retired)
            delete old;
    }
    return answer;
}

bool CGridmoorSession::ConnectToServer()
{
    // Returns true only when already connected. Otherwise it starts a connection and returns
    // false, and the result arrives later through OnConnected or OnDisconnected. An empty port
    // setting becomes 0.
    if (IsConnected())
        return true;
    CConfig& settings = GetAppServices().GetProgramSettings();
    const CString host = settings.GetValueOr(".gridmoor.server", "");
    const CString port = settings.GetValueOr(".gridmoor.port", "");
    Connect(host.GetText(), port.IsEmpty() ? 0 : atoi(port.GetText()));
    return false;
}

CFile& CGridmoorSession::StartPacket(uint32_t type, uint32_t id)
{
    // Every packet is built in the same send buffer, so each StartPacket throws away any packet
    // not yet sent. A zero id writes a header without an id.
    m_sendBuffer.Resize(0);
    m_sendFile.SetBuffer(&m_sendBuffer);
    m_sendFile.SetLineStyle(CFile::kLineLf);
    m_sendFile.Seek(0, CFile::kSeekStart);
    const CPacketHeader header = id != 0 ? CPacketHeader(type, id) : CPacketHeader(type);
    header.Write(m_sendFile);
    return m_sendFile;
}

bool CGridmoorSession::SendStarted()
{
    return SendPacket(m_sendBuffer);
}

void CGridmoorSession::SendHeaderOnly(int type, uint32_t id)
{
    StartPacket(uint32_t(type), id);
    SendStarted();
}

void CGridmoorSession::SendKeepAlive()
{
    SendHeaderOnly(pktKeepAlive, 0);
}

void CGridmoorSession::SendProfile()
{
    CConfig& user = UserSettings();
    const CString name = user.GetValueOr(".profile.name", "");
    const CString location = user.GetValueOr(".preferences.online.location", "");
    // Both the set and info packets go out inside one batch, and the info packet alone carries the
    // email with "@" replaced.
    CBatch batch(GetOutput());
    CFile& set = StartPacket(pktSet);
    WireText::WriteLine(set, "begin");
    WireText::WriteLine(set, "name");
    WireText::WriteLine(set, name);
    WireText::WriteLine(set, "country");
    WireText::WriteLine(set, location);
    SendStarted();

    CString email = user.GetValueOr(".profile.email", "");
    email.ReplaceAll("@", "(at)");
    CFile& info = StartPacket(pktInfo);
    WireText::WriteLine(info, "begin");
    WireText::WriteLine(info, "name");
    WireText::WriteLine(info, name);
    WireText::WriteLine(info, "email");
    WireText::WriteLine(info, email);
    WireText::WriteLine(info, "country");
    WireText::WriteLine(info, location);
    WireText::WriteLine(info, "RW ID");
    WireText::WriteLine(info, user.GetValueOr(".profile.id", ""));
    SendStarted();
}

void CGridmoorSession::ArmPlayerNotify(bool arm)
{
    // Disarming, or having no connection, only clears the waiting flag and sends nothing.
    if (!arm || !IsConnected()) {
        m_notifyWaiting = false;
        return;
    }
    m_notifyWaiting = true;
    CFile& body = StartPacket(pktRequestNotify);
    if (g_lastOpponentId != 0) {
        CString avoid;
        avoid.AppendFormat("avoid=%u", unsigned(g_lastOpponentId));
        WireText::WriteLine(body, avoid);
    }
    WireText::WriteLine(body, "free search");
    SendStarted();
}

void CGridmoorSession::OnConnecting()
{
    m_connected = false;
    ReportState(CSessionListener::kConnecting);
}

void CGridmoorSession::OnConnected()
{
    m_connected = true;
    ReportState(CSessionListener::kConnected);
    if (!IsConnected())
        return; // the listener closed it
    {
        // The opening text, protocol packet and login are written raw and leave as one batch
        // before any keep-alive.
        CBatch batch(GetOutput());
        CBuffer opening;
        opening.Resize(int(strlen(kOpeningText)));
        opening.WriteAt(kOpeningText, opening.GetSize(), 0);
        GetOutput().Write(opening);
        WireText::WriteLine(StartPacket(pktProtocol), "2");
        SendStarted();
        CFile& login = StartPacket(pktLogin);
        WireText::WriteLine(login, kAccount);
        WireText::WriteLine(login, kAccount);
        WireText::WriteLine(login, kClientName);
        SendStarted();
    }
    m_loginSent = true;
    // The old timer is destroyed before the new one is created, so two timers never run at once.
    m_keepAlive.reset();
    m_keepAlive.reset(new CKeepAliveTimer(this));
}

void CGridmoorSession::StopKeepAlive()
{
    m_keepAlive.reset();
}

void CGridmoorSession::OnDisconnected()
{
    // All login state is cleared so that a later connect starts from scratch.
    m_notifyWaiting = false;
    m_loggedIn = false;
    m_loginSent = false;
    m_clientId = 0;
    m_connected = false;
    StopKeepAlive();
    // The cause shows its host escaped already.
    if (!GetFailureCause().empty())
        LogLine(GetFailureCause().c_str());
    LogLine("Disconnected");
    ReportState(CSessionListener::kDisconnected);
}

bool CGridmoorSession::OnPacket(CBuffer& payload)
{
    CBufferFile body(&payload, CFile::kLineLf);
    CPacketHeader header;
    // A packet whose header cannot be read is logged and still returns true, like a handled
    // packet.
    if (!header.Read(body)) {
        LogLine("Packet without a header ignored");
        return true;
    }
    CString line;
    line.AppendFormat("%s (#%u)", header.GetTypeName(), unsigned(header.m_type));
    LogLine(line.GetText());

    // The outer m_alive is saved and restored, so nested OnPacket calls each keep their own flag.
    bool alive = true;
    bool* outer = m_alive;
    m_alive = &alive;
    bool answer = true;
    switch (header.m_type) {
    case pktLoggedInOK:
        m_loggedIn = true;
        ReportState(CSessionListener::kLoggedIn);
        break;
    case pktAdminMessage: {
        CString html;
        WireText::ReadRest(body, html);
        ShowServerMessage("Message from Admin", html);
        PlayEffect(CMediaSet::kPopup);
        break;
    }
    case pktAlert:
        PlayEffect(CMediaSet::kAlert);
        break;
    case pktKick: {
        CString unused, html;
        WireText::ReadLine(body, unused);
        WireText::ReadRest(body, html);
        // A text of one character or less shows no window, but the kick still closes the
        // connection if the session lives, and answer becomes false.
        if (html.GetLength() > 1) {
            ShowServerMessage("Disconnected from Server", html);
            PlayEffect(CMediaSet::kPopup);
        }
        if (alive)
            Close();
        answer = false;
        break;
    }
    case pktId:
        // The server sends the client's id in the header's id field, not in the body.
        m_clientId = header.m_id;
        break;
    case pktNotify:
        RunNotification();
        break;
    default:
        answer = PassToListener(header, body);
        break;
    }
    // Once the session is gone, m_alive is not written back, because the object no longer exists.
    if (!alive)
        return false;
    m_alive = outer;
    return answer;
}

void CGridmoorSession::RunNotification()
{
    // A notification that arrives while nothing is armed is ignored. Each arming shows at most one
    // notice.
    if (!m_notifyWaiting)
        return;
    m_notifyWaiting = false;
    ShowNewPlayerNotice();
    PlayEffect(CMediaSet::kPopup);
}

void CGridmoorSession::ShowServerMessage(const CString& title, const CString& html)
{
    // One window a title: a flood of messages replaces its text.
    if (CHtmlMessageBox* open = CHtmlMessageBox::FindTitled(title)) {
        open->SetHtml(html);
        open->Raise();
        return;
    }
    // Over a modal dialog (the search) a modeless box gets neither keys nor
    // clicks: there it is shown modally over that dialog, from the event
    // loop rather than inside this packet's handler.
    wxDialog* modal = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        wxDialog* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal() && !dialog->IsBeingDeleted())
            modal = dialog;
    }
    CHtmlMessageBox* box = new CHtmlMessageBox(modal, title, false);
    box->SetSize(400, 300);
    box->SetHtml(html);
    box->Centre(wxBOTH);
    // With no modal dialog open, the box is shown modelessly straight away.
    if (!modal) {
        box->Show(true);
        return;
    }
    // The modal run waits for the event loop, and the box destroys itself once it is closed.
    box->CallAfter([box]() {
        box->ShowModal();
        box->Destroy();
    });
}

void CGridmoorSession::ShowNewPlayerNotice()
{
    CHtmlPopup* popup = new CHtmlPopup(nullptr, "New Player Online", "freesearchnotify", nullptr);
    popup->SetSize(420, 260);
    popup->Centre(wxBOTH);
    // Closing and timing out both follow the close link, which arms the next notification.
    popup->SetCloseTimer(50);
    popup->SetLinkHandler(m_notifyHandler.get());
    popup->m_closeLink = "close";
    popup->m_timeoutLink = "close";
    popup->Show(true);
    CChessApp* app = GetChessApp();
    if (app && app->m_frame)
        app->m_frame->Raise();
}

void CGridmoorSession::PlayEffect(int effect)
{
    CChessApp* app = GetChessApp();
    if (!app)
        return;
    if (CMediaSet* media = app->GetMediaSet()) {
        // Media is loaded on first use, before the effect plays.
        if (!media->IsLoaded())
            app->LoadMedia();
        media->PlayEffect(CMediaSet::EEffect(effect));
    }
}
