/*
 * Lets the user pick a voice pack from the folders under /voices/ on the program drive, showing
 * each pack's about.txt and playing it on test words. The caller's string is both the preselected
 * name and, on OK with a selection, the answer. Every way out ends with 0, so the caller tells a
 * choice only by that string.
 */
#include "client/dialogs/VoiceDialog.h"

#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "client/core/AppServices.h"
#include "client/core/Prompt.h"
#include "client/core/Sound.h"
#include "client/core/Voice.h"
#include "client/core/VoicePlayer.h"
#include "client/core/WxText.h"
#include "client/dialogs/DialogIds.h"
#include "client/dialogs/DialogLayouts.h"
#include "client/dialogs/DialogSupport.h"
#include "client/view/ViewHost.h"
#include "foundation/Drive.h"

using namespace Zorlin;

wxBEGIN_EVENT_TABLE(CSelectVoiceDialog, wxDialog)
    EVT_LISTBOX(ID_VOICE_LIST, CSelectVoiceDialog::OnSelect)
    EVT_BUTTON(ID_VOICE_TEST, CSelectVoiceDialog::OnTest)
    EVT_BUTTON(ID_VOICE_GET_MORE, CSelectVoiceDialog::OnGetMore)
    EVT_BUTTON(ID_VOICE_OK, CSelectVoiceDialog::OnOK)
    EVT_BUTTON(ID_VOICE_CANCEL, CSelectVoiceDialog::OnCancel)
    EVT_CLOSE(CSelectVoiceDialog::OnClose)
wxEND_EVENT_TABLE()

CSelectVoiceDialog::CSelectVoiceDialog(wxWindow* parent, int id, CString* result)
    : wxDialog(parent, id, "Select A Voice", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU),
      m_testText("pawn knight rook bishop queen king a b c 1 2 3"), m_result(result)
{
    SelectVoiceLayout(this, true, true);
    FillList();
    CentreOnParent(wxBOTH);
    CancelOnEscape(this, ID_VOICE_CANCEL);
}

CSelectVoiceDialog::~CSelectVoiceDialog() = default;

void CSelectVoiceDialog::FillList()
{
    wxListBox* list = dynamic_cast<wxListBox*>(FindWindow(ID_VOICE_LIST));
    CArray<CString> names;
    ListFolders(GetAppServices().GetProgramDrive(), "/voices/", names);
    wxArrayString items;
    for (int i = 0; i < names.GetCount(); ++i)
        items.Add(ToWx(*names.GetAt(i)));
    list->Append(items);
    if (!m_result)
        return;
    // Matched with case, so a stored name differing only in case selects nothing and shows no
    // about text.
    int index = list->FindString(ToWx(*m_result), true);
    if (index != wxNOT_FOUND) {
        list->SetSelection(index);
        ShowAbout(*m_result);
    }
}

CString CSelectVoiceDialog::GetSelectedName() const
{
    wxListBox* list = dynamic_cast<wxListBox*>(FindWindow(ID_VOICE_LIST));
    int index = list ? list->GetSelection() : wxNOT_FOUND;
    // Empty when nothing is selected; OnOK then keeps the caller's old value.
    return index == wxNOT_FOUND ? CString() : FromWx(list->GetString(index));
}

void CSelectVoiceDialog::ShowAbout(const CString& name)
{
    CString text;
    // Only a plain name is joined into the path; anything else leaves the about box empty.
    if (CURL::IsPlainName(name))
        text = ReadTextFile(GetAppServices().GetProgramDrive(), CString("/voices/", name.GetText()) + "/about.txt");
    if (wxTextCtrl* about = dynamic_cast<wxTextCtrl*>(FindWindow(ID_VOICE_ABOUT)))
        about->ChangeValue(ToWx(text));
}

void CSelectVoiceDialog::OnSelect(wxCommandEvent&)
{
    ShowAbout(GetSelectedName());
}

void CSelectVoiceDialog::OnTest(wxCommandEvent&)
{
    CString name = GetSelectedName();
    if (!CURL::IsPlainName(name))
        return;
    CVoice* voice;
    {
        wxBusyCursor busy;
        CDrive& drive = GetAppServices().GetProgramDrive();
        // The directory is changed around the load and restored, so LoadVoicePack resolves the
        // name within /voices/ and the drive's current directory is left as it was.
        drive.PushDirectory();
        drive.ChangeDirectory(CURL("/voices/"));
        voice = LoadVoicePack(drive, name);
        drive.PopDirectory();
    }
    CString words = m_testText;
    bool answered = GetPrompt().AskText("Enter some words to say.", "Test voice", words, this);
    // Dismissing the prompt or entering nothing discards the loaded voice.
    if (!answered || words.IsEmpty()) {
        delete voice;
        return;
    }
    // Remembered as the default for the next test.
    m_testText = words;
    // One player is made on first use and reused for later tests.
    if (!m_tester)
        m_tester.Reset(new CVoicePlayer());
    m_tester->Clear();
    m_tester->SetChannel(kWhiteVoiceChannel);
    // The loaded voice goes to the player rather than being deleted here.
    m_tester->SetVoice(voice);
    m_tester->Say(words.GetText());
}

void CSelectVoiceDialog::OnGetMore(wxCommandEvent&)
{
    GetViewHost().OpenUrl(kMoreVoicesAddress);
}

void CSelectVoiceDialog::OnOK(wxCommandEvent&)
{
    CString name = GetSelectedName();
    if (m_result && !name.IsEmpty())
        *m_result = name;
    EndModal(0);
}

void CSelectVoiceDialog::OnCancel(wxCommandEvent&)
{
    EndModal(0);
}

void CSelectVoiceDialog::OnClose(wxCloseEvent&)
{
    EndModal(0);
}
