/*
 * Modeless window for typing a move. Enter reads the box and plays the move through the chess view
 * only when ReadMoveForCurrentGame accepts it: non-blank text, an enabled board, a game in play
 * whose side to move is a local player, and text ReadTypedMove can parse. Anything else rings the
 * bell and leaves the text in place. Closing hides the window and unticks its menu item; being
 * shown or activated puts the focus back in the box.
 */
#include "client/dialogs/EnterMoveDialog.h"

#include <wx/textctrl.h>
#include <wx/utils.h>

#include "chess/Move.h"
#include "client/core/ChessView.h"
#include "client/core/Game.h"
#include "client/core/Player.h"
#include "client/core/WxText.h"
#include "client/dialogs/DialogHost.h"
#include "client/dialogs/DialogIds.h"
#include "client/dialogs/DialogLayouts.h"
#include "client/dialogs/DialogSupport.h"
#include "client/dialogs/MenuBar.h"
#include "client/dialogs/TypedMove.h"

using Zorlin::CString;

wxBEGIN_EVENT_TABLE(CEnterMoveDialog, wxDialog)
    EVT_TEXT_ENTER(ID_ENTERMOVE_TEXT, CEnterMoveDialog::OnEnter)
    EVT_CLOSE(CEnterMoveDialog::OnClose)
    EVT_ACTIVATE(CEnterMoveDialog::OnActivate)
    EVT_SHOW(CEnterMoveDialog::OnShow)
wxEND_EVENT_TABLE()

CEnterMoveDialog::CEnterMoveDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Enter Move", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU)
{
    EnterMoveLayout(this, true, true);
    SetAppIcon(this);
    // No Cancel button is named, so Escape works the close box, which hides the window.
    CancelOnEscape(this);
}

bool CEnterMoveDialog::ReadMoveForCurrentGame(const CString& text, CMove& move)
{
    CString trimmed = text;
    trimmed.Trim();
    // Blank text or a disabled board is refused before the game is looked at.
    if (trimmed.IsEmpty() || !GetDialogHost().IsBoardEnabled())
        return false;
    CChessView* view = CGame::GetChessView();
    CGame* game = view ? view->GetGame() : nullptr;
    if (!game || !game->IsInPlay())
        return false;
    // Only the player whose turn it is counts, and only when that player is local.
    CPlayer* mover = game->GetPlayer(SIDE_TO_MOVE);
    if (!mover || !mover->IsLocal())
        return false;
    return ReadTypedMove(game->GetBoard(), trimmed, move);
}

wxTextCtrl* CEnterMoveDialog::MoveBox() const
{
    return dynamic_cast<wxTextCtrl*>(FindWindow(ID_ENTERMOVE_TEXT));
}

void CEnterMoveDialog::TakeFocus()
{
    wxTextCtrl* text = MoveBox();
    // Nothing happens while hidden or when the box already has the focus.
    if (text && IsShown() && FindFocus() != text)
        text->SetFocus();
}

void CEnterMoveDialog::OnEnter(wxCommandEvent&)
{
    wxTextCtrl* text = MoveBox();
    CMove move;
    // A refused move stays in the box for correction.
    if (!text || !ReadMoveForCurrentGame(FromWx(text->GetValue()), move)) {
        wxBell();
        return;
    }
    // Cleared before the move is played; ChangeValue sends no text event.
    text->ChangeValue(wxEmptyString);
    // A typed move slides like a player's move.
    CGame::GetChessView()->PlayMove(move, true);
}

void CEnterMoveDialog::OnClose(wxCloseEvent&)
{
    // The menu tick is cleared to match the hidden window; hiding instead of destroying lets the
    // frame show the same window again.
    GetDialogHost().CheckMenuItem(ID_MENU_MOVE_DIALOG, false);
    Hide();
}

// Disabling every window for a moment (the end of a game) takes the focus
// from the box without giving it back; being shown or activated gives it back.
void CEnterMoveDialog::OnActivate(wxActivateEvent& event)
{
    // Skip lets the dialog's default activation handling run too.
    if (event.GetActive())
        TakeFocus();
    event.Skip();
}

void CEnterMoveDialog::OnShow(wxShowEvent& event)
{
    if (event.IsShown())
        TakeFocus();
    event.Skip();
}
