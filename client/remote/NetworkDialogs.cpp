/*
 * Dialogs for hosting, joining and picking whom to invite to a direct network game. The host and
 * join dialogs each create a CNetworkGame and register themselves as its listener. Their buttons
 * call StartServer, StopServer or Connect, and the game calls back through OnNetworkState and
 * AddStatusLine. Once the game reports kBegun, the dialog drops its pointer and closes without
 * destroying the game. Until then Leave or the destructor calls Destroy on it. The invitation
 * dialog only writes the chosen address into the caller's string.
 */
#include "client/remote/OpponentStore.h"
#include "client/remote/NetworkDialogs.h"

#include <cstdlib>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "client/core/AppServices.h"
#include "client/core/FrameView.h"
#include "client/core/Prompt.h"
#include "client/core/WxText.h"
#include "client/dialogs/DialogHost.h"
#include "client/dialogs/DialogIds.h"
#include "client/dialogs/DialogLayouts.h"
#include "client/dialogs/DialogSupport.h"
#include "client/dialogs/PreferencesDialog.h"
#include "client/remote/MachineAddresses.h"
#include "client/remote/NetworkOpponents.h"
#include "client/remote/OpponentList.h"
#include "foundation/Config.h"
#include "foundation/HostLookup.h"
#include "foundation/NameText.h"

using Zorlin::CString;

namespace {

// Null when no child has that id or the child is of another class; callers that check for it
// tolerate a layout without the control.
template <class T> T* Control(const wxWindow* dialog, int id)
{
    return dynamic_cast<T*>(dialog->FindWindow(id));
}

void AppendLine(wxWindow* dialog, int id, const CString& text)
{
    // The newline goes first, so each line starts below the text already in the box.
    if (wxTextCtrl* status = Control<wxTextCtrl>(dialog, id))
        status->AppendText(ToWx(CString("\n") + text));
}

// Stored opponents as list entries: the name shown, the data given.
void FillOpponentList(wxListBox* list, bool dataIsId)
{
    // Each entry's client data is either the profile id or the list number written in decimal,
    // chosen by dataIsId; the two OnOpponent handlers read back the matching form.
    if (!list)
        return;
    // The layout's placeholder is no opponent.
    list->Clear();
    COpponentList& opponents = GetOpponentList();
    for (const auto& entry : opponents.GetNumbers()) {
        COpponentProfile* profile = opponents.GetByNumber(entry.first);
        // Profiles that are missing or fail to load are left out rather than shown blank.
        if (!profile || !profile->Load())
            continue;
        const CString name = profile->m_profile.GetValueOr("Profile.Name", "");
        // A profile without a name is listed under its id.
        const int index = list->Append(ToWx(name.IsEmpty() ? profile->GetId() : name));
        if (dataIsId)
            list->SetClientObject(index, new wxStringClientData(ToWx(profile->GetId())));
        else
            list->SetClientObject(index, new wxStringClientData(wxString::Format("%d", entry.first)));
    }
}

} // namespace

// ------------------------------------------------------------ host

wxBEGIN_EVENT_TABLE(CStartNetworkGameDialog, wxDialog)
    EVT_BUTTON(ID_HOST_START, CStartNetworkGameDialog::OnStart)
    EVT_BUTTON(ID_HOST_CANCEL, CStartNetworkGameDialog::OnCancel)
    EVT_BUTTON(ID_HOST_HELP, CStartNetworkGameDialog::OnHelp)
    EVT_BUTTON(ID_HOST_VOICES, CStartNetworkGameDialog::OnVoices)
    EVT_BUTTON(ID_HOST_EMAIL_INVITE, CStartNetworkGameDialog::OnEmailInvite)
    EVT_TIMER(CStartNetworkGameDialog::kGaugeTimerId, CStartNetworkGameDialog::OnGaugeTimer)
    EVT_CLOSE(CStartNetworkGameDialog::OnClose)
wxEND_EVENT_TABLE()

CStartNetworkGameDialog::CStartNetworkGameDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Start Network Game", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU),
      m_game(nullptr), m_running(false), m_port(0), m_gaugeTimer(this, kGaugeTimerId)
{
    StartNetworkGameLayout(this, true, true);
    SetAppIcon(this);
    CancelOnEscape(this, ID_HOST_CANCEL);
    // An unset port gives "", which atoi turns into 0, so Listen lets the system pick a port.
    const CString port = GetAppServices().GetProgramSettings().GetValueOr("network.port", "");
    // The status box starts with the port, the machine's addresses and its host name, for the host
    // to pass on to the other player.
    const SMachineAddresses addresses = ClassifyMachineAddresses(ListMachineAddresses());
    if (wxTextCtrl* status = Control<wxTextCtrl>(this, ID_HOST_STATUS))
        status->SetValue(ToWx(HostInformationText(port, addresses, FromWx(wxGetHostName()))));
    if (wxGauge* gauge = Control<wxGauge>(this, ID_HOST_GAUGE))
        gauge->SetValue(0);
    // The dialog owns the game until kBegun; OnNetworkState, Leave and the destructor all depend
    // on m_game being null once it is handed over.
    m_game = new CNetworkGame();
    m_game->SetListener(this);
    m_port = std::atoi(port.GetText());
    CentreOnParent(wxBOTH);
}

CStartNetworkGameDialog::~CStartNetworkGameDialog()
{
    // The timer is stopped first so no gauge tick arrives while the dialog is being torn down.
    m_gaugeTimer.Stop();
    // Destroy may put off the deletion while the game is inside its own work.
    if (m_game)
        m_game->Destroy();
}

void CStartNetworkGameDialog::AddStatusLine(const CString& text)
{
    AppendLine(this, ID_HOST_STATUS, text);
}

void CStartNetworkGameDialog::OnNetworkState(int state)
{
    wxButton* start = Control<wxButton>(this, ID_HOST_START);
    switch (state) {
    // The Start button turns into Stop; m_running is set only here and under kStopped, so OnStart
    // follows the game's reported state.
    case CNetworkGame::kListening:
        if (start)
            start->SetLabel("Stop");
        // At 100 ms a tick and 5 a tick, the gauge runs 0 to 100 and back in about 2.1 s.
        m_gaugeTimer.Start(100);
        m_running = true;
        break;
    case CNetworkGame::kStopped:
        if (start)
            start->SetLabel("&Start!");
        m_gaugeTimer.Stop();
        if (wxGauge* gauge = Control<wxGauge>(this, ID_HOST_GAUGE))
            gauge->SetValue(0);
        m_running = false;
        break;
    case CNetworkGame::kBegun:
        // The board has the game now.
        m_game->SetListener(nullptr);
        // Clearing m_game keeps Leave and the destructor from destroying the game the board now
        // uses.
        m_game = nullptr;
        m_gaugeTimer.Stop();
        m_running = false;
        // EndModal is only valid while shown modally, so it is guarded.
        if (IsModal())
            EndModal(0);
        break;
    default:
        break;
    }
}

void CStartNetworkGameDialog::OnStart(wxCommandEvent&)
{
    if (!m_game)
        return;
    // The radio box indexes are passed on as they are; index 2 picks 0 or 1 at random.
    const int choice = Control<wxRadioBox>(this, ID_HOST_START_AS)->GetSelection();
    m_game->SetColourChoice(choice == 2 ? (std::rand() % 2 == 0 ? 1 : 0) : choice);
    // The colour choice is recorded even when the button stops the server.
    if (m_running) {
        m_game->StopServer();
        return;
    }
    // On success, the game reports kListening, which relabels the button and starts the gauge.
    if (!m_game->StartServer(m_port))
        GetPrompt().ShowMessage("Could not start server", "Error", wxOK, this);
}

void CStartNetworkGameDialog::Leave()
{
    if (m_game) {
        // The server is stopped before Destroy, so a player still in the opening is dropped and
        // the listener closed.
        m_game->StopServer();
        m_game->Destroy();
        m_game = nullptr;
    }
    m_gaugeTimer.Stop();
    if (IsModal())
        EndModal(0);
}

void CStartNetworkGameDialog::OnCancel(wxCommandEvent&)
{
    Leave();
}

void CStartNetworkGameDialog::OnClose(wxCloseEvent&)
{
    Leave();
}

void CStartNetworkGameDialog::OnHelp(wxCommandEvent&)
{
    GetDialogHost().ShowHelp("network", nullptr);
}

void CStartNetworkGameDialog::OnVoices(wxCommandEvent&)
{
    CPreferencesDialog preferences(this);
    preferences.ShowModal();
}

void CStartNetworkGameDialog::OnEmailInvite(wxCommandEvent&)
{
    SendNetworkInvitation(this);
}

void CStartNetworkGameDialog::OnGaugeTimer(wxTimerEvent&)
{
    wxGauge* gauge = Control<wxGauge>(this, ID_HOST_GAUGE);
    if (!gauge)
        return;
    // Wraps to 0 after 100: 100 + 5 = 105 is over 100, so the gauge restarts.
    const int value = gauge->GetValue() + 5;
    gauge->SetValue(value > 100 ? 0 : value);
}

// ------------------------------------------------------------ join

wxBEGIN_EVENT_TABLE(CJoinNetworkGameDialog, wxDialog)
    EVT_LISTBOX(ID_JOIN_OPPONENTS, CJoinNetworkGameDialog::OnOpponent)
    EVT_BUTTON(ID_JOIN_JOIN, CJoinNetworkGameDialog::OnJoin)
    EVT_BUTTON(ID_JOIN_CANCEL, CJoinNetworkGameDialog::OnCancel)
    EVT_BUTTON(ID_JOIN_HELP, CJoinNetworkGameDialog::OnHelp)
    EVT_BUTTON(ID_JOIN_VOICES, CJoinNetworkGameDialog::OnVoices)
    EVT_CLOSE(CJoinNetworkGameDialog::OnClose)
wxEND_EVENT_TABLE()

CJoinNetworkGameDialog::CJoinNetworkGameDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Join a Network Game", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU),
      m_game(nullptr)
{
    JoinNetworkGameLayout(this, true, true);
    SetAppIcon(this);
    CancelOnEscape(this, ID_JOIN_CANCEL);
    // False makes the list carry opponent numbers, which OnOpponent parses back.
    FillOpponentList(Control<wxListBox>(this, ID_JOIN_OPPONENTS), false);
    // This game is owned the same way as the host dialog's: released at kBegun, otherwise
    // destroyed by Leave or the destructor.
    m_game = new CNetworkGame();
    m_game->SetListener(this);
    CentreOnParent(wxBOTH);
    // The address is what the user comes to type.
    Control<wxTextCtrl>(this, ID_JOIN_ADDRESS)->SetFocus();
}

CJoinNetworkGameDialog::~CJoinNetworkGameDialog()
{
    if (m_game)
        m_game->Destroy();
}

void CJoinNetworkGameDialog::SetAddress(const CString& address)
{
    Control<wxTextCtrl>(this, ID_JOIN_ADDRESS)->SetValue(ToWx(address));
}

void CJoinNetworkGameDialog::AddStatusLine(const CString& text)
{
    AppendLine(this, ID_JOIN_STATUS, text);
}

void CJoinNetworkGameDialog::OnOpponent(wxCommandEvent&)
{
    wxListBox* list = Control<wxListBox>(this, ID_JOIN_OPPONENTS);
    // No selection, or no list, leaves the address field as it is.
    const int index = list ? list->GetSelection() : wxNOT_FOUND;
    if (index == wxNOT_FOUND)
        return;
    auto* data = dynamic_cast<wxStringClientData*>(list->GetClientObject(index));
    long number = -1;
    // Entries whose data is missing or not a number are ignored.
    if (!data || !data->GetData().ToLong(&number))
        return;
    // An opponent that is gone or fails to load clears the address field.
    COpponentProfile* profile = GetOpponentList().GetByNumber(int(number));
    CString address;
    // A stranger's address: no longer than any name can be.
    if (profile && profile->Load())
        address = Zorlin::CutCharacters(profile->m_profile.GetValueOr("Profile.IP", ""),
                                        int(Zorlin::CHostLookup::kMaxName));
    SetAddress(address);
}

void CJoinNetworkGameDialog::OnJoin(wxCommandEvent&)
{
    const CString typed = FromWx(Control<wxTextCtrl>(this, ID_JOIN_ADDRESS)->GetValue());
    // Trimming first means an address of only spaces counts as empty and is refused.
    const std::string address = Zorlin::TrimHostName(typed.GetText());
    if (address.empty()) {
        GetPrompt().ShowMessage("Please enter an IP address in the form xxx.xxx.xxx.xxx,\nor the name of a machine on your "
                                "network.\n\nClick the 'Help' button if you need more information.",
                                "IP Required", wxOK, this);
        return;
    }
    // The game may be gone after a begun game or after Leave; then the click does nothing.
    if (!m_game)
        return;
    // Cancel stays: the user may give up on a host that never answers.
    Control<wxButton>(this, ID_JOIN_JOIN)->Enable(false);
    // False means the attempt failed at once. Otherwise the outcome arrives later as
    // kConnectFailed, kLost or kBegun.
    if (!m_game->Connect(address.c_str()))
        JoinFailed(JoinFailureText());
}

CString CJoinNetworkGameDialog::JoinFailureText() const
{
    // The cause comes from the game's connect failure, which may be empty.
    return Zorlin::WithCause("Could not contact the server", m_game->GetConnectFailure().GetText()).c_str();
}

void CJoinNetworkGameDialog::JoinFailed(const CString& text)
{
    GetPrompt().ShowMessage(text, "Join network game", wxOK | wxICON_ERROR, this);
    // Join is enabled again, so the user can correct the address and retry.
    if (wxButton* join = Control<wxButton>(this, ID_JOIN_JOIN))
        join->Enable(true);
}

void CJoinNetworkGameDialog::OnNetworkState(int state)
{
    switch (state) {
    case CNetworkGame::kBegun:
        m_game->SetListener(nullptr);
        m_game = nullptr;
        if (IsModal())
            EndModal(0);
        break;
    // The game has already cancelled the attempt; only the message and the button remain.
    case CNetworkGame::kConnectFailed:
        JoinFailed(JoinFailureText());
        break;
    // A connection that is lost before the game begins ends the joining attempt.
    case CNetworkGame::kLost:
        JoinFailed("The connection to the host was lost before the game began.");
        break;
    default:
        break;
    }
}

void CJoinNetworkGameDialog::Leave()
{
    if (m_game) {
        // Disconnect cancels a pending attempt and closes any connection before the game is
        // destroyed.
        m_game->Disconnect();
        m_game->Destroy();
        m_game = nullptr;
    }
    if (IsModal())
        EndModal(0);
}

void CJoinNetworkGameDialog::OnCancel(wxCommandEvent&)
{
    Leave();
}

void CJoinNetworkGameDialog::OnClose(wxCloseEvent&)
{
    Leave();
}

void CJoinNetworkGameDialog::OnHelp(wxCommandEvent&)
{
    GetDialogHost().ShowHelp("network", nullptr);
}

void CJoinNetworkGameDialog::OnVoices(wxCommandEvent&)
{
    CPreferencesDialog preferences(this);
    preferences.ShowModal();
}

// ------------------------------------------------------------ invitation

wxBEGIN_EVENT_TABLE(CEmailInvitationDialog, wxDialog)
    EVT_BUTTON(ID_INVITE_SEND, CEmailInvitationDialog::OnSend)
    EVT_BUTTON(ID_INVITE_CANCEL, CEmailInvitationDialog::OnCancel)
    EVT_LISTBOX(ID_INVITE_OPPONENTS, CEmailInvitationDialog::OnOpponent)
wxEND_EVENT_TABLE()

CEmailInvitationDialog::CEmailInvitationDialog(wxWindow* parent, CString& address)
    : wxDialog(parent, wxID_ANY, "Send Email Invitation", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU),
      m_address(address)
{
    // Unlike the other two dialogs, this one creates no game; it only fills the list and the
    // address field.
    EmailInvitationLayout(this, true, true);
    // True makes the list carry profile ids, which FindNetworkOpponent takes directly.
    FillOpponentList(Control<wxListBox>(this, ID_INVITE_OPPONENTS), true);
    CentreOnParent(wxBOTH);
    Control<wxTextCtrl>(this, ID_INVITE_EMAIL)->SetFocus();
    CancelOnEscape(this, ID_INVITE_CANCEL);
}

void CEmailInvitationDialog::OnOpponent(wxCommandEvent&)
{
    wxListBox* list = Control<wxListBox>(this, ID_INVITE_OPPONENTS);
    const int index = list ? list->GetSelection() : wxNOT_FOUND;
    if (index == wxNOT_FOUND)
        return;
    auto* data = dynamic_cast<wxStringClientData*>(list->GetClientObject(index));
    CString name, email;
    // Without data, or with an unknown id, the email stays empty and the field is cleared.
    if (data)
        FindNetworkOpponent(FromWx(data->GetData()), name, email);
    Control<wxTextCtrl>(this, ID_INVITE_EMAIL)->SetValue(ToWx(email));
}

void CEmailInvitationDialog::OnSend(wxCommandEvent&)
{
    CString address = FromWx(Control<wxTextCtrl>(this, ID_INVITE_EMAIL)->GetValue());
    // Surrounding spaces are trimmed off before the empty check and before the address is stored.
    address.Trim();
    if (address.IsEmpty()) {
        // The message is parented to the main frame when there is one, so it does not sit inside
        // this dialog.
        CFrameView* frame = CGame::GetFrame();
        GetPrompt().ShowMessage("Please enter an email address, or select a previous opponent.", "Cant send", wxOK,
                                frame ? frame->GetWindow() : this);
        return;
    }
    // The caller's string is written only here, so Cancel leaves it unchanged.
    m_address = address;
    EndModal(0);
}

void CEmailInvitationDialog::OnCancel(wxCommandEvent&)
{
    EndModal(0);
}
