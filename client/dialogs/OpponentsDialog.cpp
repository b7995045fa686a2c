/*
 * Modal dialog for browsing and editing saved opponent profiles. Refresh fills the list from the
 * opponent list, storing each opponent's number as the row's client data, and shows the first one.
 * m_shown is the number whose profile the text fields now hold, or -1. Edits are written back to
 * that profile when another row is picked and when OK is pressed, through the kFields table that
 * ties each text control to its profile keys. Remove deletes the shown opponent after confirmation
 * and rebuilds the list; the close box ends without storing.
 */
#include "client/dialogs/OpponentsDialog.h"

#include <cstdint>
#include <vector>

#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "client/core/AppServices.h"
#include "client/core/ChessApp.h"
#include "client/core/PhotoFit.h"
#include "client/core/Prompt.h"
#include "client/core/WxText.h"
#include "client/dialogs/DialogHost.h"
#include "client/dialogs/DialogIds.h"
#include "client/dialogs/DialogLayouts.h"
#include "client/dialogs/DialogSupport.h"
#include "client/remote/OpponentList.h"
#include "client/remote/OpponentStore.h"
#include "foundation/AutoPointer.h"
#include "foundation/File.h"

using Zorlin::CString;

wxBEGIN_EVENT_TABLE(COpponentsDialog, wxDialog)
    EVT_LISTBOX(ID_OPPONENTS_LIST, COpponentsDialog::OnSelect)
    EVT_BUTTON(ID_OPPONENTS_REMOVE, COpponentsDialog::OnRemove)
    EVT_BUTTON(ID_OPPONENTS_OK, COpponentsDialog::OnOK)
    EVT_BUTTON(ID_OPPONENTS_HELP, COpponentsDialog::OnHelp)
    EVT_CLOSE(COpponentsDialog::OnClose)
wxEND_EVENT_TABLE()

namespace {

// Ties a text control to the profile key it is read from (key) and the key it is written to
// (storedAs).
struct SField {
    int id;
    const char* key;
    const char* storedAs;
};

const SField kFields[] = {
    {ID_OPPONENTS_NAME, ".Profile.name", ".Profile.name"},
    {ID_OPPONENTS_NICK, ".Profile.Nickname", ".Profile.Nickname"},
    {ID_OPPONENTS_EMAIL, ".Profile.Email", ".Profile.Email"},
    {ID_OPPONENTS_IP, ".Profile.ip", ".Profile.IP"},
    {ID_OPPONENTS_OTHER_INFO, ".Profile.OtherInformation", ".Profile.OtherInformation"},
    {ID_OPPONENTS_NOTES, ".Notes", ".Notes"},
};

// Null for an unknown id or a control that is not a text box. The callers below dereference it
// directly, so every kFields id must be a text control in OpponentsLayout.
wxTextCtrl* Field(wxWindow* dialog, int id)
{
    return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id));
}

// The photo file as a bitmap of the photo's size; OpenPhoto has read a
// stored picture under the picture limit already.
wxBitmap LoadBitmap(Zorlin::CFile& file)
{
    // Silences wx log messages while the file is read and decoded, so a bad picture gives only an
    // empty bitmap.
    wxLogNull quiet;
    const uint32_t size = file.GetSize32();
    // Any failure returns an invalid bitmap, which ShowOpponent treats as no photo.
    if (!file.IsOpen() || file.IsNull() || size == 0 || size > kMaxReceivedPictureFile ||
        !file.Seek(0, Zorlin::CFile::kSeekStart))
        return wxBitmap();
    std::vector<unsigned char> bytes(size);
    if (!file.Read(bytes.data(), size))
        return wxBitmap();
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    // The data is decoded only as BMP.
    if (!image.LoadFile(stream, wxBITMAP_TYPE_BMP) || !image.IsOk())
        return wxBitmap();
    // A picture of any other size is scaled to exactly kPhotoWidth by kPhotoHeight, without
    // keeping its aspect ratio.
    if (image.GetWidth() != kPhotoWidth || image.GetHeight() != kPhotoHeight)
        image.Rescale(kPhotoWidth, kPhotoHeight);
    return wxBitmap(image);
}

} // namespace

COpponentsDialog::COpponentsDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Your Opponents", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU),
      m_shown(-1), m_photo(nullptr)
{
    // Until an opponent is shown the picture's place is the window's own colour.
    wxImage blank(kPhotoWidth, kPhotoHeight);
    const wxColour background = GetBackgroundColour();
    // Fills the whole blank image with the dialog's background colour.
    blank.SetRGB(wxRect(0, 0, kPhotoWidth, kPhotoHeight), background.Red(), background.Green(), background.Blue());
    m_photo = new wxStaticBitmap(this, ID_OPPONENTS_PHOTO, wxBitmap(blank));
    OpponentsLayout(this, true, true);
    SetAppIcon(this);
    CancelOnEscape(this);
    // This is the dialog's own Refresh, which fills the list and fields; it does not repaint the
    // window.
    Refresh();
    Centre(wxBOTH);
}

void COpponentsDialog::FillList(wxListBox* list, COpponentList& opponents)
{
    list->Clear();
    // Opponents whose profile is missing or fails to load are left out, so row positions need not
    // match numbers; the number travels in the client data.
    for (const auto& entry : opponents.GetNumbers()) {
        COpponentProfile* profile = opponents.GetByNumber(entry.first);
        if (!profile || !profile->Load())
            continue;
        CString name = profile->m_profile.GetValueOr(".Profile.Name", "");
        // An empty display name falls back to the profile's id.
        if (name.IsEmpty())
            name = profile->GetId();
        list->Append(ToWx(name), reinterpret_cast<void*>(intptr_t(entry.first)));
    }
}

int COpponentsDialog::SelectedNumber(wxListBox* list)
{
    const int selection = list->GetSelection();
    if (selection == wxNOT_FOUND)
        return -1;
    // The client data holds the opponent number cast to a pointer. With no row selected, the
    // result is -1.
    return int(reinterpret_cast<intptr_t>(list->GetClientData(unsigned(selection))));
}

void COpponentsDialog::Refresh()
{
    // The fields are cleared and m_shown reset first, so nothing is stored from a removed or stale
    // opponent.
    wxBusyCursor busy;
    for (const SField& field : kFields)
        Field(this, field.id)->ChangeValue("");
    m_shown = -1;
    wxListBox* list = dynamic_cast<wxListBox*>(FindWindow(ID_OPPONENTS_LIST));
    FillList(list, GetOpponentList());
    if (list->GetCount() > 0) {
        // SetSelection sends no list event, so the first opponent is shown here directly.
        list->SetSelection(0);
        m_shown = SelectedNumber(list);
        ShowOpponent(m_shown);
    }
    // Remove is enabled only while the list has at least one row.
    FindWindow(ID_OPPONENTS_REMOVE)->Enable(list->GetCount() > 0);
}

void COpponentsDialog::ShowOpponent(int number)
{
    COpponentProfile* profile = GetOpponentList().GetByNumber(number);
    // If the profile is missing or fails to load, the fields keep what they had.
    if (!profile || !profile->Load())
        return;
    for (const SField& field : kFields)
        Field(this, field.id)->ChangeValue(ToWx(profile->m_profile.GetValueOr(field.key, "")));
    Zorlin::CAutoPointer<Zorlin::CFile> photo;
    profile->OpenPhoto(photo);
    wxBitmap picture = photo ? LoadBitmap(*photo) : wxBitmap();
    // With no usable photo, the bitmap already shown stays in place.
    if (picture.IsOk())
        m_photo->SetBitmap(picture);
}

void COpponentsDialog::Store(int number)
{
    COpponentProfile* profile = GetOpponentList().GetByNumber(number);
    if (!profile || !profile->Load())
        return;
    for (const SField& field : kFields)
        profile->m_profile.GetValue(field.storedAs) = FromWx(Field(this, field.id)->GetValue());
    profile->Save();
}

void COpponentsDialog::OnSelect(wxCommandEvent&)
{
    // The fields still hold the previously shown opponent, so they are stored under m_shown before
    // the new row is shown.
    if (m_shown >= 0)
        Store(m_shown);
    const int number = SelectedNumber(dynamic_cast<wxListBox*>(FindWindow(ID_OPPONENTS_LIST)));
    if (number < 0)
        return;
    ShowOpponent(number);
    m_shown = number;
}

void COpponentsDialog::OnRemove(wxCommandEvent&)
{
    if (m_shown < 0)
        return;
    if (GetPrompt().ShowMessage("Are you sure you wish to permanently remove this opponent from your list?",
                                "Remove opponent", wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return;
    // Refresh resets m_shown, so the removed opponent's fields are never stored.
    GetOpponentList().Remove(m_shown);
    Refresh();
}

void COpponentsDialog::OnOK(wxCommandEvent&)
{
    if (m_shown >= 0)
        Store(m_shown);
    EndModal(0);
}

void COpponentsDialog::OnHelp(wxCommandEvent&)
{
    GetDialogHost().ShowHelp("opponents", nullptr);
}

void COpponentsDialog::OnClose(wxCloseEvent&)
{
    // Closing ends without Store, which drops any edits to the shown opponent.
    EndModal(0);
}
