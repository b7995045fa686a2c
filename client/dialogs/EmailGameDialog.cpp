/*
 * Modal dialog that starts an email game. Choosing an opponent from the stored list fills the name
 * and address fields from that profile, or the user types them. OK first makes sure the user's own
 * address is known, asking once and saving it, then draws the starting colour, checks the opponent
 * fields, builds and sets up a CEmailGame, and only after closing the dialog starts the game on
 * the board. Cancel, Escape and the close box all just end the dialog.
 */
#include "client/dialogs/EmailGameDialog.h"

#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "chess/ChessTypes.h"
#include "client/core/AppServices.h"
#include "client/core/ChessView.h"
#include "client/core/Prompt.h"
#include "client/core/WxText.h"
#include "client/dialogs/AIGameSettings.h"
#include "client/dialogs/DialogHost.h"
#include "client/dialogs/DialogIds.h"
#include "client/dialogs/DialogLayouts.h"
#include "client/dialogs/DialogSupport.h"
#include "client/dialogs/OpponentsDialog.h"
#include "client/dialogs/SendEmailDialog.h"
#include "client/remote/EmailGame.h"
#include "client/remote/EmailPlayer.h"
#include "client/remote/OpponentList.h"
#include "client/remote/OpponentStore.h"

using Zorlin::CString;

wxBEGIN_EVENT_TABLE(CEmailGameDialog, wxDialog)
    EVT_BUTTON(ID_EMAILGAME_OK, CEmailGameDialog::OnOK)
    EVT_BUTTON(ID_EMAILGAME_CANCEL, CEmailGameDialog::OnCancel)
    EVT_BUTTON(ID_EMAILGAME_HELP, CEmailGameDialog::OnHelp)
    EVT_LISTBOX(ID_EMAILGAME_OPPONENTS, CEmailGameDialog::OnOpponentSelected)
    EVT_CLOSE(CEmailGameDialog::OnClose)
    EVT_SIZE(CEmailGameDialog::OnSize)
wxEND_EVENT_TABLE()

namespace {

// Null when the id is missing or not a text control; the callers rely on EmailGameLayout creating
// both fields.
wxTextCtrl* TextField(wxWindow* dialog, int id)
{
    return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id));
}

} // namespace

CEmailGameDialog::CEmailGameDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Email Game", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU)
{
    // The layout comes first: every call below finds its window by id.
    EmailGameLayout(this, true, true);
    SetAppIcon(this);
    CancelOnEscape(this, ID_EMAILGAME_CANCEL);
    FillOpponentList();
    // Focus starts in the opponent's name field.
    TextField(this, ID_EMAILGAME_NAME)->SetFocus();
    Centre(wxBOTH);
}

void CEmailGameDialog::FillOpponentList()
{
    COpponentsDialog::FillList(dynamic_cast<wxListBox*>(FindWindow(ID_EMAILGAME_OPPONENTS)), GetOpponentList());
}

void CEmailGameDialog::OnOpponentSelected(wxCommandEvent&)
{
    const int number = COpponentsDialog::SelectedNumber(dynamic_cast<wxListBox*>(FindWindow(ID_EMAILGAME_OPPONENTS)));
    COpponentProfile* profile = GetOpponentList().GetByNumber(number);
    // An unknown number or a profile that fails to load leaves the fields as typed.
    if (!profile || !profile->Load())
        return;
    // ChangeValue sends no text event; a profile without the key gives an empty field.
    TextField(this, ID_EMAILGAME_NAME)->ChangeValue(ToWx(profile->m_profile.GetValueOr(".Profile.name", "")));
    TextField(this, ID_EMAILGAME_EMAIL)->ChangeValue(ToWx(profile->m_profile.GetValueOr(".Profile.email", "")));
}

void CEmailGameDialog::OnOK(wxCommandEvent&)
{
    Zorlin::CConfig& user = GetAppServices().GetUserSettings();
    // Trimmed, so an address of only spaces counts as missing.
    CString own = user.GetValueOr(".profile.email", "");
    own.Trim();
    if (own.IsEmpty()) {
        // Cancelling the prompt, or answering with blanks, leaves the dialog open with nothing
        // saved.
        if (!GetPrompt().AskText("Please enter your email address", "Reply to", own, this))
            return;
        own.Trim();
        if (own.IsEmpty())
            return;
        // Stored in the user settings and written to disk at once; the save's result is not looked
        // at here.
        user.GetValue(".profile.email") = own;
        GetDialogHost().SaveUserSettings();
    }
    const int choice = dynamic_cast<wxRadioBox*>(FindWindow(ID_EMAILGAME_START_AS))->GetSelection();
    // The colour is drawn before the opponent fields are checked; for the third option (selection
    // 2) the drawn colour is told to the user, even when a check below then keeps the dialog open.
    const int colour = EmailTurn::StartColour(choice, DrawRandom());
    if (choice == 2) {
        CString text;
        text.AppendFormat("You will be playing %s.", colour == BLACK ? "black" : "white");
        GetPrompt().ShowMessage(text, "Email Game", wxOK, this);
    }
    const CString name = FromWx(TextField(this, ID_EMAILGAME_NAME)->GetValue());
    const CString address = FromWx(TextField(this, ID_EMAILGAME_EMAIL)->GetValue());
    if (name.IsEmpty()) {
        GetPrompt().ShowMessage("Opponent's name is required to start the game.", "Email game",
                                wxOK | wxICON_INFORMATION, this);
        return;
    }
    if (address.IsEmpty()) {
        GetPrompt().ShowMessage("Opponent's email address is required to start the game.", "Email game",
                                wxOK | wxICON_INFORMATION, this);
        return;
    }
    CChessView* view = CGame::GetChessView();
    CEmailGame* game = new CEmailGame();
    // On failure the new game is deleted and the dialog stays open for another try.
    if (!view || !game->Setup()) {
        GetPrompt().ShowMessage("Could not start the email game.", "Email game", wxOK | wxICON_ERROR, this);
        delete game;
        return;
    }
    // The modal loop ends before the game starts, so the game runs with this dialog closed.
    EndModal(0);
    game->Start();
    game->StartGame(colour, name, address);
    game->ShowOnBoard();
    // Only when the user plays black does the email player's window get StartRestoreTimer with
    // 500.
    if (colour == BLACK)
        game->GetEmailPlayer()->GetDialog()->StartRestoreTimer(500);
}

void CEmailGameDialog::OnCancel(wxCommandEvent&)
{
    EndModal(0);
}

void CEmailGameDialog::OnHelp(wxCommandEvent&)
{
    GetDialogHost().ShowHelp("game", "StartEmailGame");
}

// The close box cannot be vetoed here: it ends the dialog just as Cancel does.
void CEmailGameDialog::OnClose(wxCloseEvent&)
{
    EndModal(0);
}

void CEmailGameDialog::OnSize(wxSizeEvent& event)
{
    // Re-lays out on each resize; Skip lets the default size handling run as well.
    Layout();
    event.Skip();
}
