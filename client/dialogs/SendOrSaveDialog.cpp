/*
 * Asks whether a game goes out by e-mail or is saved, returning kEmail, kSave or kCancel from
 * ShowModal. Help shows the e-mail game topic and leaves the dialog open.
 */
#include "client/dialogs/SendOrSaveDialog.h"

#include "client/dialogs/DialogHost.h"
#include "client/dialogs/DialogIds.h"
#include "client/dialogs/DialogLayouts.h"
#include "client/dialogs/DialogSupport.h"

wxBEGIN_EVENT_TABLE(CSendOrSaveDialog, wxDialog)
    EVT_BUTTON(ID_SENDORSAVE_EMAIL, CSendOrSaveDialog::OnEmail)
    EVT_BUTTON(ID_SENDORSAVE_SAVE, CSendOrSaveDialog::OnSave)
    EVT_BUTTON(ID_SENDORSAVE_HELP, CSendOrSaveDialog::OnHelp)
    EVT_BUTTON(ID_SENDORSAVE_CANCEL, CSendOrSaveDialog::OnCancel)
    EVT_CLOSE(CSendOrSaveDialog::OnClose)
wxEND_EVENT_TABLE()

CSendOrSaveDialog::CSendOrSaveDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Send or Save?", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU)
{
    SendOrSaveLayout(this, true, true);
    SetAppIcon(this);
    CancelOnEscape(this, ID_SENDORSAVE_CANCEL);
    CentreOnParent(wxBOTH);
}

void CSendOrSaveDialog::OnEmail(wxCommandEvent&)
{
    EndModal(kEmail);
}

void CSendOrSaveDialog::OnSave(wxCommandEvent&)
{
    EndModal(kSave);
}

void CSendOrSaveDialog::OnHelp(wxCommandEvent&)
{
    GetDialogHost().ShowHelp("game", "StartEmailGame");
}

void CSendOrSaveDialog::OnCancel(wxCommandEvent&)
{
    EndModal(kCancel);
}

void CSendOrSaveDialog::OnClose(wxCloseEvent&)
{
    // The close box answers like Cancel, so the caller has one value for backing out.
    EndModal(kCancel);
}
