/*
 * Modal dialog that starts a game against a computer engine. The constructor builds the layout
 * around a web panel for engine notes, fills the engine list from the engine folders on the
 * program drive, then copies the saved game settings into the controls. Selecting an engine loads
 * that engine's about page. OK reads every control back into one settings record, starts a new
 * game from it, and saves the record only after the game has started. Cancel and the close box end
 * the dialog with 0 and save nothing.
 */
#include "client/dialogs/NewAIGameDialog.h"

#include <wx/checkbox.h>
#include <wx/html/htmlwin.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>

#include "chess/ChessTypes.h"
#include "client/core/AIGame.h"
#include "client/core/AppServices.h"
#include "client/dialogs/LayoutKit.h"
#include "client/core/ChessView.h"
#include "client/core/FrameView.h"
#include "client/core/Prompt.h"
#include "client/core/WxText.h"
#include "client/dialogs/DialogHost.h"
#include "client/dialogs/DialogIds.h"
#include "client/dialogs/DialogLayouts.h"
#include "client/dialogs/DialogSupport.h"
#include "client/dialogs/PreferencesDialog.h"
#include "client/view/ViewHost.h"
#include "client/view/WebPanel.h"
#include "foundation/Drive.h"

using namespace Zorlin;

wxBEGIN_EVENT_TABLE(CNewAIGameDialog, wxDialog)
    EVT_LISTBOX(ID_AI_ENGINES, CNewAIGameDialog::OnEngine)
    EVT_BUTTON(ID_AI_MORE_ENGINES, CNewAIGameDialog::OnMoreEngines)
    EVT_CHECKBOX(ID_AI_DEPTH_ENABLED, CNewAIGameDialog::OnDepth)
    EVT_BUTTON(ID_AI_HELP, CNewAIGameDialog::OnHelp)
    EVT_BUTTON(ID_AI_VOICES, CNewAIGameDialog::OnVoices)
    EVT_BUTTON(ID_AI_OK, CNewAIGameDialog::OnOK)
    EVT_BUTTON(ID_AI_CANCEL, CNewAIGameDialog::OnCancel)
    EVT_CLOSE(CNewAIGameDialog::OnClose)
wxEND_EVENT_TABLE()

namespace {

// Looks up a child by id and casts it, giving null when no child has that id or the child is
// another type. Callers here use the result without a null check, so every id they pass must name
// a control of that type in NewAIGameLayout.
template <class T> T* Control(const wxWindow* dialog, int id)
{
    return dynamic_cast<T*>(dialog->FindWindow(id));
}

} // namespace

CNewAIGameDialog::CNewAIGameDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "New AI Game", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER),
      m_info(nullptr)
{
    m_info = new CWebPanel(this, ID_AI_ENGINE_INFO);
    // The minimum size is set before the layout runs its fit pass, so the dialog leaves at least
    // 360 by 160 for the engine notes.
    LayoutKit::ApplyMinSize(m_info, wxSize(360, 160));
    NewAIGameLayout(this, true, true);
    SetAppIcon(this);
    CancelOnEscape(this, ID_AI_CANCEL);
    FillEngines();
    LoadSettings();
    CentreOnParent(wxBOTH);
}

void CNewAIGameDialog::FillEngines()
{
    // m_engines keeps the folder names in the same order as the list rows, so OnEngine can
    // range-check a row index against it.
    ListFolders(GetAppServices().GetProgramDrive(), "/engines/", m_engines);
    wxArrayString items;
    for (int i = 0; i < m_engines.GetCount(); ++i)
        items.Add(ToWx(*m_engines.GetAt(i)));
    Control<wxListBox>(this, ID_AI_ENGINES)->Append(items);
}

void CNewAIGameDialog::LoadSettings()
{
    SAIGameSettings settings;
    LoadAIGameSettings(GetAppServices().GetUserSettings(), settings);
    m_defaultEngine = settings.engine;
    wxListBox* list = Control<wxListBox>(this, ID_AI_ENGINES);
    // The match ignores case. When the saved engine is gone, the first engine is selected instead;
    // with an empty list, nothing is selected.
    int index = list->FindString(ToWx(settings.engine), false);
    if (index == wxNOT_FOUND && !list->IsEmpty())
        index = 0;
    if (index != wxNOT_FOUND)
        list->SetSelection(index);
    ShowEngineInfo(settings.engine);
    wxRadioBox* colour = Control<wxRadioBox>(this, ID_AI_COMPUTER_PLAYS);
    // A saved colour outside the radio box's choices keeps the layout's default selection.
    if (settings.colour >= 0 && settings.colour < int(colour->GetCount()))
        colour->SetSelection(settings.colour);
    Control<wxSpinCtrl>(this, ID_AI_MOVES)->SetValue(settings.moves);
    Control<wxSpinCtrl>(this, ID_AI_MINUTES)->SetValue(settings.minutes);
    Control<wxCheckBox>(this, ID_AI_DEPTH_ENABLED)->SetValue(settings.depthEnabled);
    Control<wxSlider>(this, ID_AI_DEPTH)->SetValue(settings.depth);
    Control<wxCheckBox>(this, ID_AI_PONDERING)->SetValue(settings.pondering);
    // Runs after the check box is set, because SetValue sends no event to OnDepth.
    UpdateDepthEnabled();
}

void CNewAIGameDialog::ShowEngineInfo(const CString& name)
{
    CDrive& drive = GetAppServices().GetProgramDrive();
    CString page;
    // Only a name that CURL::IsPlainName accepts is put into the path. Any other name, or a
    // missing about.htm, gives an empty page.
    if (CURL::IsPlainName(name))
        page.AppendFormat("/engines/%s/about.htm", name.GetText());
    if (!page.IsEmpty() && drive.IsFile(CURL(page))) {
        CURL path(page);
        // Turns the drive-relative path into the full path the web panel loads.
        drive.GetFullPath(path, "");
        m_info->LoadUrl(path);
    } else {
        m_info->GetBrowser()->SetPage(wxEmptyString);
    }
}

SAIGameSettings CNewAIGameDialog::ReadControls() const
{
    SAIGameSettings settings;
    wxListBox* list = Control<wxListBox>(this, ID_AI_ENGINES);
    int index = list->GetSelection();
    // With no row selected, for example when the engine list is empty, the engine from the saved
    // settings is kept.
    settings.engine = index == wxNOT_FOUND ? m_defaultEngine : FromWx(list->GetString(index));
    settings.colour = Control<wxRadioBox>(this, ID_AI_COMPUTER_PLAYS)->GetSelection();
    settings.moves = Control<wxSpinCtrl>(this, ID_AI_MOVES)->GetValue();
    settings.minutes = Control<wxSpinCtrl>(this, ID_AI_MINUTES)->GetValue();
    settings.depthEnabled = Control<wxCheckBox>(this, ID_AI_DEPTH_ENABLED)->GetValue();
    settings.depth = Control<wxSlider>(this, ID_AI_DEPTH)->GetValue();
    settings.pondering = Control<wxCheckBox>(this, ID_AI_PONDERING)->GetValue();
    return settings;
}

void CNewAIGameDialog::UpdateDepthEnabled()
{
    // The depth slider is usable only while depth limiting is checked. Its value is still read and
    // saved while it is disabled.
    Control<wxSlider>(this, ID_AI_DEPTH)->Enable(Control<wxCheckBox>(this, ID_AI_DEPTH_ENABLED)->GetValue());
}

void CNewAIGameDialog::OnEngine(wxCommandEvent& event)
{
    int index = event.GetInt();
    // event.GetInt() is the clicked row. A row beyond m_engines is ignored.
    if (index >= 0 && index < m_engines.GetCount())
        ShowEngineInfo(FromWx(Control<wxListBox>(this, ID_AI_ENGINES)->GetString(index)));
}

void CNewAIGameDialog::OnMoreEngines(wxCommandEvent&)
{
    GetViewHost().OpenUrl(kMoreEnginesAddress);
}

void CNewAIGameDialog::OnDepth(wxCommandEvent&)
{
    UpdateDepthEnabled();
}

void CNewAIGameDialog::OnHelp(wxCommandEvent&)
{
    GetDialogHost().ShowHelp("game", "StartGameVersusComputer");
}

void CNewAIGameDialog::OnVoices(wxCommandEvent&)
{
    // Voices are chosen in the Preferences dialog, which runs modally on top of this one.
    CPreferencesDialog preferences(this);
    preferences.ShowModal();
}

void CNewAIGameDialog::OnOK(wxCommandEvent&)
{
    SAIGameSettings settings = ReadControls();
    // DrawRandom() is called on every OK, and ComputerPlaysWhite combines it with the chosen
    // colour to give the computer's side.
    bool computerWhite = ComputerPlaysWhite(settings.colour, DrawRandom());
    if (settings.colour == kComputerRandom) {
        CString text;
        // The player gets the other side: when the computer has white, the message says Black.
        text.AppendFormat("You will be playing as %s", computerWhite ? "Black" : "White");
        GetPrompt().ShowMessage(text, "Chosen colour at random", wxOK, this);
    }
    // The game is given the side opposite the computer's, together with the chosen engine.
    CAIGame* game = new CAIGame(computerWhite ? BLACK : WHITE, settings.engine);
    CChessView* view = CGame::GetChessView();
    // If the start failed or there is no chess view, the new game is deleted, the failure reported
    // and the dialog closed. The current game keeps running and the settings are not saved.
    if (!game->IsStarted() || !view) {
        delete game;
        CAIGame::ReportLaunchFailure(CAIGame::kStartFailure);
        EndModal(0);
        return;
    }
    // The running game is ended only after the new one has started, so a failed launch leaves it
    // untouched.
    if (CGame* current = view->GetGame())
        current->End();
    game->SetTimeControl(TIME_CONVENTIONAL, settings.moves, PeriodSeconds(settings.minutes));
    game->SetPondering(settings.pondering);
    // SetDepth is called only when depth limiting is checked. Time control, pondering and depth
    // are all set before the board is set up and the game started.
    if (settings.depthEnabled)
        game->SetDepth(settings.depth);
    game->GetBoard().SetupStartPosition();
    game->Start();
    view->ResetView(game, true, false);
    if (CFrameView* frame = CGame::GetFrame())
        frame->ShowPosition();
    game->StartGame();
    EndModal(0);
    // Reached only on the success path, after the dialog has ended.
    SaveAIGameSettings(GetAppServices().GetUserSettings(), settings);
}

void CNewAIGameDialog::OnCancel(wxCommandEvent&)
{
    EndModal(0);
}

void CNewAIGameDialog::OnClose(wxCloseEvent&)
{
    EndModal(0);
}
