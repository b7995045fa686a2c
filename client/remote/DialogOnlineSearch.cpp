/*
 * A modal dialog that finds an opponent through a CGridmoorSession and hands the agreed game to
 * the registered game maker. It puts a CSearchListener on the session so that state changes and
 * packets reach it, and it shows HTML pages loaded once from the program folder. Link clicks and
 * buttons in those pages become actions. The usual path runs: log in, then SendSearch, then the
 * server's searching packet starts a countdown, then a match fixes m_peer and the terms and both
 * sides swap profiles (plus a proposal from the first side), then a begin countdown runs, and the
 * exchanged begin messages lead to StartGame. Three timers drive the countdowns and a time-out.
 * ClearMatch together with m_peer and m_searchPending holds the state that each exit path has to
 * reset.
 */
#include "client/remote/DialogOnlineSearch.h"

#include <cmath>
#include <strings.h>

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/html/htmlwin.h>
#include <wx/stattext.h>
#include <wx/uri.h>
#include <wx/utils.h>

#include "client/core/AppServices.h"
#include "client/core/ChessApp.h"
#include "client/core/Console.h"
#include "client/core/HtmlText.h"
#include "client/core/Launch.h"
#include "client/core/MediaSet.h"
#include "client/core/ProfileArchive.h"
#include "client/core/Prompt.h"
#include "client/core/WxText.h"
#include "client/dialogs/DialogHost.h"
#include "client/dialogs/DialogIds.h"
#include "client/dialogs/DialogLayouts.h"
#include "client/dialogs/DialogSupport.h"
#include "client/dialogs/NewPlayerAlert.h"
#include "client/remote/GridmoorSession.h"
#include "client/remote/OnlineGameStart.h"
#include "client/remote/OnlinePreferencesDialog.h"
#include "client/remote/OnlineSearchSettingsDialog.h"
#include "client/remote/OpponentStore.h"
#include "client/remote/PacketHeader.h"
#include "client/view/Globe.h"
#include "client/view/HtmlText.h"
#include "foundation/AtomicFile.h"
#include "foundation/AutoPointer.h"
#include "foundation/Drive.h"
#include "foundation/File.h"
#include "foundation/MemFile.h"
#include "foundation/OutputStream.h"
#include "foundation/URL.h"
#include "foundation/NameText.h"

using Zorlin::CAutoPointer;
using Zorlin::CConfig;
using Zorlin::CFile;
using Zorlin::CMemFile;
using Zorlin::CString;
using Zorlin::CURL;

namespace {

// The wait, restarted at the match, at each proposal and on the opponent's profile, before the
// time-out page shows.
const int kMatchTimeoutMs = 30000;
// How long to wait for the peer's begin message once the local countdown has sent ours.
const int kBeginWaitMs = 20000;

CConfig& User()
{
    return GetAppServices().GetUserSettings();
}

// Case-insensitive, so link targets such as "search" and "SEARCH" both match.
bool Is(const CString& text, const char* what)
{
    return strcasecmp(text.GetText(), what) == 0;
}

// The page view: links go to the dialog; the only picture it loads besides
// the page's own is the opponent's, from the program folder.
class CSearchPageView : public wxHtmlWindow {
public:
    // Owned by the dialog as a child window, and created at 320x200 with scroll bars only when
    // needed.
    CSearchPageView(CDialogOnlineSearch* dialog, wxWindowID id)
        : wxHtmlWindow(dialog, id, wxDefaultPosition, wxSize(320, 200), wxHW_SCROLLBAR_AUTO, "htmlWindow"),
          m_dialog(dialog)
    {
    }
    void OnLinkClicked(const wxHtmlLinkInfo& link) override
    {
        // The href is copied out now, because the lambda runs after this call returns.
        const CString target = FromWx(link.GetHref());
        // Handled once the click is over: a link may end the dialog.
        CallAfter([this, target] { m_dialog->OnLinkClicked(target); });
    }
    wxHtmlOpeningStatus OnOpeningURL(wxHtmlURLType type, const wxString& url, wxString* redirect) const override
    {
        if (type != wxHTML_URL_IMAGE)
            return wxHTML_BLOCK;
        // Rebuilt on each request from the path WriteOpponentPicture last set, so a new opponent's
        // file is used at once.
        const wxString picture = wxFileSystem::FileNameToURL(wxFileName(ToWx(m_dialog->GetOpponentPicturePath())));
        if (url == "opponent.bmp") {
            // A missing file blocks the image rather than redirecting to nothing.
            if (!wxFileName::FileExists(wxFileSystem::URLToFileName(picture).GetFullPath()))
                return wxHTML_BLOCK;
            *redirect = picture;
            return wxHTML_REDIRECT;
        }
        // The view asks again with the redirect unescaped.
        const bool ours = url == picture || url == wxURI(picture).BuildUnescapedURI();
        return ours || !url.Contains(":") ? wxHTML_OPEN : wxHTML_BLOCK;
    }

private:
    // Not owned. The view is a child of this dialog and goes away with it.
    CDialogOnlineSearch* m_dialog;
};

// A batch on the session's output: everything inside leaves in one write.
class CBatch {
public:
    // Begin and End bracket the batch's scope, so packets started and sent inside it leave
    // together. The session must outlive the batch.
    explicit CBatch(CGridmoorSession& session) : m_out(session.GetOutput()) { m_out.Begin(); }
    ~CBatch() { m_out.End(); }

private:
    Zorlin::COutputStream& m_out;
};

} // namespace

// Passes session callbacks on to the dialog while m_dialog is set. Once the dialog detaches,
// packets are answered true and state changes are dropped.
class CSearchListener : public CSessionListener {
public:
    explicit CSearchListener(CDialogOnlineSearch* dialog) : m_dialog(dialog) {}
    // The session deletes a replaced listener; the dialog must not use it then.
    ~CSearchListener() override
    {
        // Lets the dialog forget the pointer, so its destructor neither clears nor detaches a
        // deleted listener.
        if (m_dialog)
            m_dialog->OnListenerGone();
    }
    void OnSessionState(int state) override
    {
        if (m_dialog)
            m_dialog->OnSessionState(state);
    }
    bool OnPacket(const CPacketHeader& header, CFile& body) override
    {
        return m_dialog ? m_dialog->OnPacket(header, body) : true;
    }
    // Public so the dialog's destructor can null it. It is null after that, and every callback
    // checks it first.
    CDialogOnlineSearch* m_dialog;
};

// The three timers share one handler table and are told apart by their ids.
wxBEGIN_EVENT_TABLE(CDialogOnlineSearch, wxDialog)
    EVT_CLOSE(CDialogOnlineSearch::OnClose)
    EVT_BUTTON(ID_SEARCH_CANCEL, CDialogOnlineSearch::OnCloseButton)
    EVT_BUTTON(ID_SEARCH_FIND, CDialogOnlineSearch::OnFind)
    EVT_BUTTON(ID_SEARCH_HELP, CDialogOnlineSearch::OnHelp)
    EVT_TIMER(CDialogOnlineSearch::kSearchTimer, CDialogOnlineSearch::OnSearchTick)
    EVT_TIMER(CDialogOnlineSearch::kBeginTimer, CDialogOnlineSearch::OnBeginTick)
    EVT_TIMER(CDialogOnlineSearch::kTimeoutTimer, CDialogOnlineSearch::OnTimeout)
    EVT_INIT_DIALOG(CDialogOnlineSearch::OnInitDialog)
wxEND_EVENT_TABLE()

CDialogOnlineSearch::CDialogOnlineSearch(wxWindow* parent, int id, CGridmoorSession* session)
    : wxDialog(parent, id, "Find An Opponent Online", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_session(session), m_listener(new CSearchListener(this)), m_globe(nullptr), m_view(nullptr), m_peer(0),
      m_first(false), m_begunSent(false), m_begunReceived(false), m_searchPending(false), m_connectedAtOpen(false),
      m_closing(false), m_everConnected(false), m_searchTimer(this, kSearchTimer), m_beginTimer(this, kBeginTimer),
      m_timeoutTimer(this, kTimeoutTimer)
{
    // Player notification starts disarmed. Only the Cancel button's alert can arm it.
    m_session->ArmPlayerNotify(false);
    // Installed first, so state changes during the rest of construction already reach the dialog.
    // Per the listener's destructor comment, the session deletes a listener it replaces.
    m_session->SetListener(m_listener);
    m_globe = new CGlobe(this, ID_SEARCH_GLOBE, wxDefaultPosition, wxSize(100, 100));
    // The globe turns only while connecting or searching, and each path that ends those stops it.
    m_globe->SetFrameRate(40);
    m_view = new CSearchPageView(this, ID_SEARCH_PAGE);
    // Preloads these templates into m_pages. Others, such as "connecting", "timeout" or
    // "opponentleft", load on first show.
    for (const char* page : {"search", "searching", "searchfail", "noconnect", "found", "disconnected"})
        GetPage(page);
    ShowPage("front");
    OnlineSearchLayout(this, true, true);
    SetAppIcon(this);
    // Escape goes through OnCloseButton, not OnClose.
    CancelOnEscape(this, ID_SEARCH_CANCEL);
    Centre(wxBOTH);
    OnlineSearch::SetDefaults(User());
    // OnCloseButton closes the connection only if the dialog was the one that opened it.
    // m_everConnected picks the wording of a later disconnect.
    m_connectedAtOpen = m_session->IsConnected();
    m_everConnected = m_connectedAtOpen;
}

CDialogOnlineSearch::~CDialogOnlineSearch()
{
    // Stopped first so that no tick reaches a dialog being torn down.
    m_searchTimer.Stop();
    m_beginTimer.Stop();
    m_timeoutTimer.Stop();
    // The session may outlive the dialog with its listener still in place.
    if (m_listener) {
        // Detached before the session is touched. The session's listener is cleared only while it
        // is still this one, because the session may have replaced it.
        m_listener->m_dialog = nullptr;
        if (m_session->GetListener() == m_listener)
            m_session->SetListener(nullptr);
    }
}

void CDialogOnlineSearch::OnListenerGone()
{
    m_listener = nullptr;
}

void CDialogOnlineSearch::OnInitDialog(wxInitDialogEvent& event)
{
    // Skip keeps wxDialog's own init-dialog handling.
    event.Skip();
    // The session's traffic stays readable behind the search.
    if (CConsole* log = m_session->GetLog())
        log->EnableBesideModals();
}

// Each name is loaded from search/<name>.htm in the user's language folder on its first request.
// What LoadTemplate leaves is cached whatever its result, so a page is read at most once per
// dialog. The returned reference points into m_pages.
const CString& CDialogOnlineSearch::GetPage(const char* name)
{
    auto found = m_pages.find(name);
    if (found != m_pages.end())
        return found->second;
    CHtmlText text;
    const CString path = GetHtmlFolder(GetLanguage(User())) + "search/" + name + ".htm";
    LoadTemplate(GetAppServices().GetProgramDrive(), path.GetText(), text);
    return m_pages[name] = text;
}

void CDialogOnlineSearch::ShowPage(const char* name, const std::string& note)
{
    // A copy, so the appended note never reaches the cache.
    CString page = GetPage(name);
    if (!note.empty()) {
        // A paragraph of its own at the end of the page's body.
        CString lower = page;
        // The lower-case copy also finds "</BODY>". Its positions match the original because only
        // the case changes.
        lower.MakeLower();
        int at = page.GetLength();
        lower.Find("</body>", &at);
        // The note is HTML-escaped before it is wrapped in a paragraph.
        page.Insert(at, "<p>" + EscapeHtml(CString(note.c_str())) + "</p>\n");
    }
    m_view->SetPage(ToWx(page));
}

void CDialogOnlineSearch::ShowOpponent(bool begin)
{
    // A fresh copy of the template, filled from the opponent's profile and the negotiated terms.
    CHtmlText page = GetPage(begin ? "showopponentbegin" : "showopponent");
    CHtmlVariables values;
    OnlineSearch::OpponentPageValues(m_opponentProfile, m_terms, values);
    page.ExpandVariables(values, true);
    // Written before SetPage, so that the image request made while the page loads finds the
    // current picture.
    WriteOpponentPicture();
    m_view->SetPage(ToWx(page));
}

// The page's "opponent.bmp" is a file of the program folder. Where it cannot
// be written (a read-only install) the page shows the no-photo picture, not
// the one an earlier opponent left there.
void CDialogOnlineSearch::WriteOpponentPicture()
{
    Zorlin::CDrive& drive = GetAppServices().GetProgramDrive();
    CURL picture("/opponent.bmp");
    // Turns the drive-relative path into the full path on the program drive.
    drive.GetFullPath(picture, "");
    const size_t size = m_opponentPicture.GetSize();
    // An empty picture takes the fallback too, and it is logged as not written.
    if (size > 0 && Zorlin::WriteFileAtomically(picture, m_opponentPicture.GetData(), size)) {
        m_picturePath = picture;
        return;
    }
    m_session->LogLine((CString("Opponent picture not written: ") + Zorlin::EscapeForLog(picture)).GetText());
    CURL none("/assets/images/misc/nophoto.bmp");
    drive.GetFullPath(none, "");
    m_picturePath = none;
}

void CDialogOnlineSearch::SetStatus(const wxString& text)
{
    // A no-op when there is no title control or it is not static text.
    if (wxStaticText* label = dynamic_cast<wxStaticText*>(FindWindow(ID_SEARCH_TITLE)))
        label->SetLabel(text);
}

void CDialogOnlineSearch::Beep()
{
    wxBell();
}

void CDialogOnlineSearch::EnableButtons(bool on)
{
    // Disabled while connecting or searching. OnClose is then the only way out.
    for (int id : {ID_SEARCH_FIND, ID_SEARCH_CANCEL, ID_SEARCH_HINT})
        if (wxWindow* w = FindWindow(id))
            w->Enable(on);
}

void CDialogOnlineSearch::RestartTimeout(int ms)
{
    // Stop first, so a new wait replaces the running one rather than adding to it.
    m_timeoutTimer.Stop();
    m_timeoutTimer.StartOnce(ms);
}

void CDialogOnlineSearch::Begin()
{
    // When not connected, login drives what follows: at kLoggedIn a pending search is sent,
    // otherwise the front page returns. When connected, a search starts only when
    // TakeStartSearchAtOnce returns true.
    if (!m_session->IsConnected()) {
        ShowPage("connecting");
        EnableButtons(false);
        m_globe->Start();
        m_session->ConnectToServer();
    } else if (CGridmoorSession::TakeStartSearchAtOnce()) {
        StartSearch();
    }
}

// ------------------------------------------------------------ session

void CDialogOnlineSearch::OnSessionState(int state)
{
    switch (state) {
    case CSessionListener::kIdle:
        SetStatus("Gridmoor");
        break;
    case CSessionListener::kConnecting:
        // Reset so that a failure before kConnected reads "Cannot find server" rather than
        // "Disconnected".
        m_everConnected = false;
        SetStatus("Contacting server...");
        break;
    case CSessionListener::kConnected:
        m_everConnected = true;
        SetStatus("Logging in...");
        break;
    case CSessionListener::kLoggedIn:
        // m_searchPending tells a plain login apart from one StartSearch began, whose search is
        // sent as soon as the profile has gone.
        if (!m_searchPending) {
            SetStatus("Logged in OK");
            m_session->SendProfile();
            EnableButtons(true);
            m_globe->Stop();
            m_searchTimer.Stop();
            ShowPage("front");
        } else {
            SetStatus("Sending search...");
            m_session->SendProfile();
            SendSearch();
        }
        break;
    case CSessionListener::kDisconnected:
        SetStatus(m_everConnected ? "Disconnected" : "Cannot find server");
        EnableButtons(true);
        m_globe->Stop();
        m_searchTimer.Stop();
        // Why the server could not be reached, where the attempt knows it.
        ShowPage(m_everConnected ? "disconnected" : m_searchPending ? "noconnect" : "nologin",
                 m_session->GetFailureCause());
        // Closing the window ourselves drops the session, and that should not beep.
        if (!m_closing)
            Beep();
        m_beginTimer.Stop();
        m_timeoutTimer.Stop();
        // The match is dropped together with the connection. m_peer is reset apart from
        // ClearMatch, which leaves it alone.
        m_searchPending = false;
        ClearMatch();
        m_peer = 0;
        break;
    default:
        break;
    }
}

bool CDialogOnlineSearch::OnPacket(const CPacketHeader& header, CFile& body)
{
    // Dispatches by packet type. Unlisted types are ignored, and every packet returns true.
    switch (header.m_type) {
    case pktSearchMatch:
        OnSearchMatch(header, body);
        break;
    case pktSearching:
        OnSearching();
        break;
    case pktConnectInvite:
        OnConnectInvite(header);
        break;
    case pktConnectFailed:
        OnConnectFailed();
        break;
    case pktConnectionClosed:
    case pktConnectionBroken:
        OnOpponentLeft();
        break;
    case pktForward:
        OnForward(header, body);
        break;
    default:
        break;
    }
    return true;
}

// ------------------------------------------------------------ search

void CDialogOnlineSearch::StartSearch()
{
    ShowPage("searching");
    EnableButtons(false);
    m_globe->Start();
    // Set before connecting, so that a login finishing later still sends the search.
    m_searchPending = true;
    if (m_session->ConnectToServer()) {
        // Sent here only when ConnectToServer returns true; otherwise kLoggedIn sends it. The
        // batch makes the settings and search packets one write.
        CBatch batch(*m_session);
        SendSearch();
    }
}

void CDialogOnlineSearch::SendSearch()
{
    // Each StartPacket is finished by SendStarted before the next packet starts.
    OnlineSearch::WriteSettings(m_session->StartPacket(pktSet), User(), m_session->GetClientId());
    m_session->SendStarted();
    // Built from the last opponent's id and passed with the request.
    const uint32_t exclude = OnlineSearch::TakeExclusion(CGridmoorSession::GetLastOpponentId());
    OnlineSearch::WriteRequest(m_session->StartPacket(pktSearch), exclude);
    m_session->SendStarted();
}

void CDialogOnlineSearch::OnSearching()
{
    // Ticks every 100 ms. The stopwatch, not the tick count, measures the time left.
    m_searchTimer.Start(100);
    m_searchWatch.Start();
    SetStatus("Searching... 60.0");
}

void CDialogOnlineSearch::OnSearchTick(wxTimerEvent&)
{
    // With kSearchSeconds at 60, 1234 ms elapsed gives 58.766, shown as "Searching... 58.8". The
    // value is clamped so it never shows below zero.
    double remaining = kSearchSeconds - m_searchWatch.Time() * 0.001;
    if (remaining < 0.0)
        remaining = 0.0;
    SetStatus(wxString::Format("Searching... %.01f", remaining));
    if (remaining > 0.0)
        return;
    // At zero the search ends on this side: timers, globe and buttons are reset and "searchfail"
    // is shown.
    m_searchTimer.Stop();
    m_timeoutTimer.Stop();
    EnableButtons(true);
    m_globe->Stop();
    m_searchPending = false;
    SetStatus("No Results");
    ShowPage("searchfail");
}

void CDialogOnlineSearch::CancelSearch()
{
    // Clears the search, the match and the UI state, but leaves the page to the caller.
    m_searchTimer.Stop();
    m_beginTimer.Stop();
    m_timeoutTimer.Stop();
    {
        CBatch batch(*m_session);
        // Packets go out only while connected, and they share one batch. Local state is reset
        // below either way.
        if (m_searchPending && m_session->IsConnected()) {
            OnlineSearch::WriteCancel(m_session->StartPacket(pktSearch));
            m_session->SendStarted();
            m_searchPending = false;
        }
        if (m_session->IsConnected() && m_peer != 0) {
            m_session->SendHeaderOnly(pktCloseConnection, m_peer);
            m_peer = 0;
        }
    }
    m_searchPending = false;
    ClearMatch();
    m_peer = 0;
    EnableButtons(true);
    m_globe->Stop();
    SetStatus("Gridmoor");
}

void CDialogOnlineSearch::ClearMatch()
{
    // Resets everything a match sets except m_peer, which callers reset themselves.
    m_first = false;
    m_terms = SMatchTerms();
    m_begunSent = false;
    m_begunReceived = false;
    m_profileReceived = false;
    m_opponentProfile.Clear();
    m_opponentPicture.Resize(0);
}

// ------------------------------------------------------------ match

void CDialogOnlineSearch::OnSearchMatch(const CPacketHeader& header, CFile& body)
{
    // Only an answer to a search of ours, and one peer at a time.
    if (!m_searchPending || m_peer != 0 || header.m_id == 0) {
        // Any other peer's match is closed at once. A repeat from the current peer is only
        // ignored.
        if (header.m_id != 0 && header.m_id != m_peer)
            m_session->SendHeaderOnly(pktCloseConnection, header.m_id);
        return;
    }
    ShowPage("found");
    SetStatus("Retrieving details...");
    m_searchTimer.Stop();
    m_timeoutTimer.Stop();
    CSearchTable peer;
    // Fills m_first and the peer's search table. m_first later decides which side sends the
    // proposal.
    OnlineSearch::ReadMatch(body, m_first, peer);
    m_peer = header.m_id;
    // The terms come from our saved search, the peer's table and RandomBit.
    m_terms = OnlineSearch::NegotiateGame(OnlineSearch::ReadOwnSearch(User()), peer, OnlineSearch::RandomBit);
    CString line;
    // For example: "Matched with 42 (first): own terms white, timed, 300 s".
    line.AppendFormat("Matched with %u (%s): own terms %s, %s, %i s", unsigned(m_peer), m_first ? "first" : "second",
                      m_terms.side == 0 ? "white" : "black", m_terms.timed ? "timed" : "untimed", m_terms.clock);
    m_session->LogLine(line.GetText());
    SendProfileAndProposal();
    OnlineSearch::OnMatched();
    // Armed only after our profile and proposal have gone, covering the wait for the peer's reply.
    RestartTimeout(kMatchTimeoutMs);
}

void CDialogOnlineSearch::SendProfileAndProposal()
{
    CMemFile archive;
    archive.Open(CString("gridmoorprofile.rwf"), CFile::kModeRead | CFile::kModeWrite | CFile::kModeCreate);
    const bool built = OnlineSearch::WriteProfile(archive, User(), GetAppServices().GetUserDrive());
    CBatch batch(*m_session);
    // Only the first side proposes terms. The second side takes them in OnGameProposal.
    if (m_first) {
        CFile& out = m_session->StartPacket(pktRequestForward, m_peer);
        OnlineSearch::WriteU32(out, OnlineSearch::kProposalMessage);
        OnlineSearch::WriteProposal(out, m_terms);
        m_session->SendStarted();
    }
    // When the profile cannot be built or rewound, only the proposal goes out.
    if (!built || !archive.Seek(0, CFile::kSeekStart))
        return;
    CFile& out = m_session->StartPacket(pktRequestForward, m_peer);
    OnlineSearch::WriteU32(out, OnlineSearch::kProfileMessage);
    // The body is the message id followed by the whole archive. An empty archive sends only the
    // id.
    const uint32_t size = archive.GetSize32();
    std::string bytes(size, '\0');
    if (size > 0 && archive.Read(&bytes[0], size))
        out.Write(bytes.data(), size);
    m_session->SendStarted();
}

void CDialogOnlineSearch::OnConnectInvite(const CPacketHeader& header)
{
    // Accepted only from the matched peer during our search. Every other invite is rejected.
    const bool ours = m_searchPending && m_peer != 0 && header.m_id == m_peer;
    m_session->SendHeaderOnly(ours ? pktConnectAccepted : pktConnectRejected, header.m_id);
}

void CDialogOnlineSearch::OnConnectFailed()
{
    m_searchTimer.Stop();
    m_beginTimer.Stop();
    m_timeoutTimer.Stop();
    // m_searchPending is cleared first, so CancelSearch sends no search cancel. m_peer is still
    // set, so it does close the peer.
    m_searchPending = false;
    ClearMatch();
    CancelSearch();
    EnableButtons(true);
    ShowPage("connectfail");
    Beep();
}

void CDialogOnlineSearch::OnOpponentLeft()
{
    // Nothing to do when no match is open.
    if (m_peer == 0)
        return;
    m_searchTimer.Stop();
    m_beginTimer.Stop();
    m_timeoutTimer.Stop();
    m_searchPending = false;
    ClearMatch();
    // Zeroed before CancelSearch, so no close packet goes to a peer that has already left.
    m_peer = 0;
    CancelSearch();
    EnableButtons(true);
    ShowPage("opponentleft");
    Beep();
}

void CDialogOnlineSearch::OnForward(const CPacketHeader& header, CFile& body)
{
    // Only the matched client speaks to us here.
    if (m_peer == 0 || header.m_id != m_peer) {
        if (header.m_id != 0)
            m_session->SendHeaderOnly(pktCloseConnection, header.m_id);
        return;
    }
    // A body too short for the message type is dropped.
    uint32_t type = 0;
    if (!OnlineSearch::ReadU32(body, type))
        return;
    m_session->LogLine((CString("CDialogOnlineSearch ChPacket ") + OnlineSearch::MessageName(type)).GetText());
    switch (type) {
    case OnlineSearch::kProfileMessage:
        OnOpponentProfile(body);
        break;
    case OnlineSearch::kProposalMessage:
        OnGameProposal(body);
        break;
    case OnlineSearch::kBeginMessage:
        m_timeoutTimer.Stop();
        // The game starts here only if ours has already gone. Otherwise SendBeginGame starts it.
        m_begunReceived = true;
        if (m_begunSent)
            StartGame();
        break;
    default:
        break;
    }
}

void CDialogOnlineSearch::OnOpponentProfile(CFile& body)
{
    // One profile a match: each would restart the begin countdown, so a
    // peer repeating it could hold the game off for ever.
    if (m_profileReceived) {
        m_session->LogLine("Profile ignored: the opponent's profile has already come");
        return;
    }
    // Restarted before the body is read. A read or parse failure leaves m_profileReceived false,
    // so a later profile is still taken.
    RestartTimeout(kMatchTimeoutMs);
    CMemFile archive;
    archive.Open(CString("gridmoorprofile.rwf"), CFile::kModeRead | CFile::kModeWrite | CFile::kModeCreate);
    const uint32_t at = body.GetPosition32(), size = body.GetSize32();
    // Copies the bytes left after the current position into the memory archive. With none left,
    // the archive stays empty for ReadProfile to judge.
    if (size > at) {
        std::string bytes(size - at, '\0');
        if (!body.Read(&bytes[0], size - at) || !archive.Write(bytes.data(), size - at))
            return;
    }
    CConfig profile;
    Zorlin::CBuffer picture;
    if (!OnlineSearch::ReadProfile(archive, profile, picture, GetAppServices().GetProgramDrive())) {
        m_session->LogLine("Profile refused");
        return;
    }
    // Set before AskToStore, which checks it after its question to see whether the match survived.
    m_profileReceived = true;
    m_opponentProfile = profile;
    m_opponentPicture = picture;
    // Asked only while that setting is on, and it is on when unset. False means the match ended
    // during the question, so nothing more happens.
    if (OnlineSearch::IsSet(User(), ".preferences.online.storeopponents", true) && !AskToStore())
        return;
    ShowOpponent(false);
    if (CChessApp* app = GetChessApp()) {
        if (CMediaSet* media = app->GetMediaSet()) {
            if (!media->IsLoaded())
                app->LoadMedia();
            // Media are loaded first if they are not yet, so the effect can play.
            media->PlayEffect(CMediaSet::kFoundOpponent);
        }
    }
    SetStatus("Begin in 10");
    m_globe->Stop();
    m_beginWatch.Start();
    // One tick a second. The first tick comes a second after the status above is set.
    m_beginTimer.Start(1000);
}

bool CDialogOnlineSearch::AskToStore()
{
    CString id = m_opponentProfile.GetValueOr("ID", "");
    id.Trim();
    // A profile without a valid id is neither stored nor asked about, and the match goes on.
    if (!IsProfileId(id)) {
        m_session->LogLine((CString("Opponent not stored: ") + kProfileRefused).GetText());
        return true;
    }
    // The question runs the event loop: the match may end meanwhile, and
    // its time-out waits for the user.
    const uint32_t peer = m_peer;
    m_timeoutTimer.Stop();
    const bool yes = AskToStoreOpponent(m_opponentProfile.GetValueOr("name", ""));
    if (m_peer != peer || !m_profileReceived)
        return false;
    // A failed store is only logged, and the match goes on. The time-out stopped above stays
    // stopped.
    if (yes && !OnlineSearch::StoreOpponent(m_opponentProfile, m_opponentPicture, GetAppServices().GetUserDrive()))
        m_session->LogLine("Opponent not stored");
    return true;
}

void CDialogOnlineSearch::OnGameProposal(CFile& body)
{
    // ProposalRefusal decides from m_first and m_begunSent whether a proposal may still change
    // m_terms.
    if (const char* why = OnlineSearch::ProposalRefusal(m_first, m_begunSent)) {
        // Both sides would otherwise play by different terms.
        m_session->LogLine((CString("Proposal refused: ") + why).GetText());
        return;
    }
    if (!OnlineSearch::ReadProposal(body, m_terms))
        m_session->LogLine("Proposal refused");
    RestartTimeout(kMatchTimeoutMs);
}

void CDialogOnlineSearch::OnBeginTick(wxTimerEvent&)
{
    double remaining = kBeginSeconds - m_beginWatch.Time() * 0.001;
    if (remaining < 0.0)
        remaining = 0.0;
    // Rounded up, so 3.2 s elapsed of kBeginSeconds 10 leaves 6.8 and shows "Begin in 7". 0 shows
    // only at the end.
    SetStatus(wxString::Format("Begin in %i", int(std::ceil(remaining))));
    if (remaining > 0.0)
        return;
    m_beginTimer.Stop();
    SetStatus("Game Starting...");
    SendBeginGame();
    // The wait is armed only while the peer's begin has not yet come.
    if (m_peer != 0 && !m_begunReceived)
        RestartTimeout(kBeginWaitMs);
}

void CDialogOnlineSearch::SendBeginGame()
{
    // One begin message a match, whether the countdown sends it or the BEGIN GAME link does
    // earlier.
    if (m_peer == 0 || m_begunSent)
        return;
    CFile& out = m_session->StartPacket(pktRequestForward, m_peer);
    OnlineSearch::WriteU32(out, OnlineSearch::kBeginMessage);
    m_session->SendStarted();
    m_session->LogLine("Send packet chpktBeginGame");
    m_begunSent = true;
    // Without the peer's begin, the waiting page shows. With it, the game starts now.
    if (!m_begunReceived)
        ShowOpponent(true);
    else
        StartGame();
}

void CDialogOnlineSearch::OnTimeout(wxTimerEvent&)
{
    // Only shows the page. The peer and the match stay open until the user or the session ends
    // them.
    ShowPage("timeout");
    m_globe->Stop();
    SetStatus("Waiting...");
    Beep();
}

void CDialogOnlineSearch::StartGame()
{
    if (m_peer == 0)
        return;
    m_beginTimer.Stop();
    m_timeoutTimer.Stop();
    CString line;
    line.AppendFormat("Game agreed with %u: playing %s, %s, clock %i s", unsigned(m_peer),
                      m_terms.side == 0 ? "white" : "black", m_terms.timed ? "timed" : "untimed", m_terms.clock);
    m_session->LogLine(line.GetText());
    SOnlineGameStart start;
    start.peerId = m_peer;
    // Side 0 maps to 0, and any other value maps to 1.
    start.localSide = m_terms.side == 0 ? 0 : 1;
    start.timed = m_terms.timed;
    start.clock = m_terms.clock;
    start.opponentProfile = m_opponentProfile;
    start.opponentPicture = m_opponentPicture;
    OnlineGameMaker maker = GetOnlineGameMaker();
    // A missing maker counts as a game not made.
    const bool made = maker && maker(GetParent(), start);
    // Cleared before EndModal either way. start.peerId keeps the id for the close packet below.
    m_searchPending = false;
    ClearMatch();
    m_peer = 0;
    if (made) {
        EndModal(1);
        return;
    }
    // Nothing can play the game here: the peer is let go.
    m_session->SendHeaderOnly(pktCloseConnection, start.peerId);
    EnableButtons(true);
    m_globe->Stop();
    SetStatus("Gridmoor");
    ShowPage("front");
    // Said once the packet in hand is done with.
    CallAfter([this] {
        GetPrompt().ShowMessage("Online games are not available in this version.", "Play Online",
                                wxOK | wxICON_INFORMATION, this);
    });
}

// ------------------------------------------------------------ links and buttons

void CDialogOnlineSearch::OnLinkClicked(const CString& target)
{
    int colon = 0;
    // A target with a colon goes to OpenUrl when the text before it passes the http test. Every
    // other target is one of the page's command words, compared without regard to case.
    if (target.Find(':', &colon) && colon > 0 && Is(target.Mid(0, colon - 1), "http")) {
        OpenUrl(target.GetText());
    } else if (Is(target, "EDIT SEARCH")) {
        // The search is cancelled before the settings dialog, so a new search uses the edited
        // settings.
        CancelSearch();
        COnlineSearchSettingsDialog settings(this);
        settings.ShowModal();
        ShowPage("front");
    } else if (Is(target, "CANCEL SEARCH")) {
        CancelSearch();
        ShowPage("front");
    } else if (Is(target, "SEARCH")) {
        StartSearch();
    } else if (Is(target, "DEFAULT SEARCH")) {
        // Changed only after confirmation, and saved at once.
        if (GetPrompt().AskYesNo("Set the search to the default (broad) settings?", "Set Default Search", this)) {
            OnlineSearch::SetDefaultSearch(User());
            GetDialogHost().SaveUserSettings();
        }
    } else if (Is(target, "BEGIN GAME")) {
        SendBeginGame();
    } else if (Is(target, "PREFERENCES")) {
        COnlinePreferencesDialog preferences(this);
        preferences.ShowModal();
    } else if (Is(target, "LOGIN FAILED")) {
        // Retries the connection the same way the dialog's start does.
        Begin();
    }
}

void CDialogOnlineSearch::OnFind(wxCommandEvent&)
{
    StartSearch();
}

void CDialogOnlineSearch::OnHelp(wxCommandEvent&)
{
    if (CChessApp* app = GetChessApp())
        app->ShowHelp("gridmoor", nullptr);
}

void CDialogOnlineSearch::OnClose(wxCloseEvent&)
{
    // The only way out while the buttons wait: an attempt to log in, Play
    // Online's or a search's, is given up with the window, so nothing logs
    // in behind the user's back. A search the server holds stays.
    const bool attempting = !m_session->IsLoggedIn() && (m_session->IsConnecting() || m_session->IsConnected());
    // For example, logged in with a search pending: a beep, and the window stays open. While a
    // login is still in progress, the window closes and the session with it.
    if (m_searchPending && !attempting) {
        Beep();
        return;
    }
    if (attempting) {
        // Set before Close, so the disconnect that follows does not beep.
        m_closing = true;
        m_session->Close();
    }
    EndModal(0);
}

void CDialogOnlineSearch::OnCloseButton(wxCommandEvent&)
{
    // Offered only while connected and not yet armed. A result of 1 arms notification and leaves
    // the connection open. Anything else disarms it and carries on.
    if (m_session->IsConnected() && !m_session->IsNotifyArmed()) {
        CNewPlayerAlertDialog alert(this, wxID_ANY);
        if (alert.ShowModal() == 1) {
            m_session->ArmPlayerNotify(true);
            EndModal(0);
            return;
        }
        m_session->ArmPlayerNotify(false);
    }
    // Only a connection made during this dialog is closed. One that was already open when the
    // dialog opened is kept.
    if (!m_connectedAtOpen && m_session->IsConnected()) {
        m_closing = true;
        m_session->Close();
    }
    EndModal(0);
}
