/*
 * Edits the user's online-search preferences in a modal dialog. The constructor lays out the
 * controls, lets SetDefaults seed the user settings, and copies the stored values into the
 * controls through Fill. While the dialog is open, its handlers keep the clock-dependent controls
 * enabled or disabled, keep the low spin no greater than the high one, and keep at least one skill
 * box checked. OK writes every control back under the .onlinesearch keys, with times stored as
 * seconds, saves the settings and ends with code 1. Cancel and closing end with 0 and write
 * nothing.
 */
#include "client/remote/OnlineSearchSettingsDialog.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>

#include "client/core/AppServices.h"
#include "client/core/Prompt.h"
#include "client/dialogs/DialogHost.h"
#include "client/dialogs/DialogIds.h"
#include "client/dialogs/DialogLayouts.h"
#include "client/dialogs/DialogSupport.h"
#include "client/remote/OnlinePreferencesDialog.h"
#include "client/remote/OnlineSearchProtocol.h"
#include "foundation/Config.h"

using Zorlin::CConfig;
using Zorlin::CString;

namespace {

// Indexed in step with the skill check boxes: entry i belongs to ID_SETTINGS_SKILL_BEGINNER + i in
// Fill, OnOK, OnDefaultSearch, OnAllSkills and OnSkillClicked, so the five box ids must stay
// consecutive and in this order.
const char* const kSkillKeys[5] = {".onlinesearch.skill.beginner", ".onlinesearch.skill.intermediate",
                                   ".onlinesearch.skill.skilled", ".onlinesearch.skill.advanced",
                                   ".onlinesearch.skill.expert"};

CConfig& User()
{
    return GetAppServices().GetUserSettings();
}

// A missing key is read as an empty string, and OnlineSearch::IsOn alone decides whether that text
// counts as on.
bool On(const char* key)
{
    return OnlineSearch::IsOn(User().GetValueOr(key, "").GetText());
}

int Minutes(const char* key)
{
    // A missing key reads as "0", and text strtol cannot parse also gives 0.
    const long seconds = std::strtol(User().GetValueOr(key, "0").GetText(), nullptr, 10);
    // Seconds become whole minutes clamped to 1..99, so 0 gives 1, 150 gives 2 by integer
    // division, and 7200 gives 99.
    return int(std::min(std::max(seconds / 60, 1L), 99L));
}

} // namespace

wxBEGIN_EVENT_TABLE(COnlineSearchSettingsDialog, wxDialog)
    EVT_BUTTON(ID_SETTINGS_OK, COnlineSearchSettingsDialog::OnOK)
    EVT_BUTTON(ID_SETTINGS_CANCEL, COnlineSearchSettingsDialog::OnCancel)
    EVT_BUTTON(ID_SETTINGS_DEFAULT, COnlineSearchSettingsDialog::OnDefaultSearch)
    EVT_CLOSE(COnlineSearchSettingsDialog::OnClose)
    EVT_BUTTON(ID_SETTINGS_ALL_SKILLS, COnlineSearchSettingsDialog::OnAllSkills)
    EVT_BUTTON(ID_SETTINGS_PREFERENCES, COnlineSearchSettingsDialog::OnPreferences)
    EVT_RADIOBOX(ID_SETTINGS_CLOCK, COnlineSearchSettingsDialog::OnUpdateEnabled)
    EVT_SPINCTRL(ID_SETTINGS_MIN, COnlineSearchSettingsDialog::OnLowChanged)
    EVT_SPINCTRL(ID_SETTINGS_MAX, COnlineSearchSettingsDialog::OnHighChanged)
    EVT_CHECKBOX(ID_SETTINGS_MIN_ENABLED, COnlineSearchSettingsDialog::OnUpdateEnabled)
    EVT_CHECKBOX(ID_SETTINGS_MAX_ENABLED, COnlineSearchSettingsDialog::OnUpdateEnabled)
    EVT_CHECKBOX(ID_SETTINGS_SKILL_BEGINNER, COnlineSearchSettingsDialog::OnSkillClicked)
    EVT_CHECKBOX(ID_SETTINGS_SKILL_INTERMEDIATE, COnlineSearchSettingsDialog::OnSkillClicked)
    EVT_CHECKBOX(ID_SETTINGS_SKILL_SKILLED, COnlineSearchSettingsDialog::OnSkillClicked)
    EVT_CHECKBOX(ID_SETTINGS_SKILL_ADVANCED, COnlineSearchSettingsDialog::OnSkillClicked)
    EVT_CHECKBOX(ID_SETTINGS_SKILL_EXPERT, COnlineSearchSettingsDialog::OnSkillClicked)
wxEND_EVENT_TABLE()

COnlineSearchSettingsDialog::COnlineSearchSettingsDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Search Settings", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    OnlineSearchSettingsLayout(this, true, true);
    // Runs before Fill, so the values Fill reads already include whatever SetDefaults writes.
    OnlineSearch::SetDefaults(User());
    Fill();
    SetAppIcon(this);
    CancelOnEscape(this, ID_SETTINGS_CANCEL);
    Centre(wxBOTH);
}

static wxCheckBox* Box(wxWindow* w, int id)
{
    return dynamic_cast<wxCheckBox*>(w->FindWindow(id));
}

static wxSpinCtrl* Spin(wxWindow* w, int id)
{
    return dynamic_cast<wxSpinCtrl*>(w->FindWindow(id));
}

static wxRadioBox* Radio(wxWindow* w, int id)
{
    return dynamic_cast<wxRadioBox*>(w->FindWindow(id));
}

void COnlineSearchSettingsDialog::Fill()
{
    const bool untimed = On(".onlinesearch.untimed"), timed = On(".onlinesearch.timed");
    // Selection 0 means untimed only, and is also chosen when neither flag is on. Selection 1 is
    // timed only, and 2 is both; OnOK maps the selection back to the two flags.
    if (wxRadioBox* clock = Radio(this, ID_SETTINGS_CLOCK))
        clock->SetSelection(untimed && timed ? 2 : timed ? 1 : 0);
    if (wxCheckBox* box = Box(this, ID_SETTINGS_MIN_ENABLED))
        box->SetValue(On(".onlinesearch.time.min"));
    if (wxCheckBox* box = Box(this, ID_SETTINGS_MAX_ENABLED))
        box->SetValue(On(".onlinesearch.time.max"));
    if (wxSpinCtrl* spin = Spin(this, ID_SETTINGS_MIN))
        spin->SetValue(Minutes(".onlinesearch.time.low"));
    if (wxSpinCtrl* spin = Spin(this, ID_SETTINGS_MAX))
        spin->SetValue(Minutes(".onlinesearch.time.high"));
    for (int i = 0; i < 5; ++i)
        if (wxCheckBox* box = Box(this, ID_SETTINGS_SKILL_BEGINNER + i))
            box->SetValue(On(kSkillKeys[i]));
    // An unparsable side reads as 0. Anything outside 0..2 falls back to selection 2, the same
    // value OnOK writes when the side radio box cannot be found.
    const long side = std::strtol(User().GetValueOr(".onlinesearch.side", "2").GetText(), nullptr, 10);
    if (wxRadioBox* colour = Radio(this, ID_SETTINGS_SIDE))
        colour->SetSelection(side >= 0 && side <= 2 ? int(side) : 2);
    // Runs last, so the enable states match the values just loaded.
    UpdateEnabled();
}

// With the clock on selection 0 (untimed only), both limit check boxes and both spins with their
// labels are disabled. Otherwise each spin and its label follow their own check box. Controls that
// cannot be found are skipped.
void COnlineSearchSettingsDialog::UpdateEnabled()
{
    wxRadioBox* clock = Radio(this, ID_SETTINGS_CLOCK);
    const bool untimedOnly = clock && clock->GetSelection() == 0;
    wxCheckBox* low = Box(this, ID_SETTINGS_MIN_ENABLED);
    wxCheckBox* high = Box(this, ID_SETTINGS_MAX_ENABLED);
    const bool lowOn = !untimedOnly && low && low->GetValue();
    const bool highOn = !untimedOnly && high && high->GetValue();
    const struct {
        int id;
        bool on;
    } states[] = {{ID_SETTINGS_MIN_ENABLED, !untimedOnly}, {ID_SETTINGS_MAX_ENABLED, !untimedOnly},
                  {ID_SETTINGS_MIN, lowOn},                {ID_SETTINGS_MIN_LABEL, lowOn},
                  {ID_SETTINGS_MAX, highOn},               {ID_SETTINGS_MAX_LABEL, highOn}};
    for (const auto& s : states)
        if (wxWindow* w = FindWindow(s.id))
            w->Enable(s.on);
}

void COnlineSearchSettingsDialog::OnOK(wxCommandEvent&)
{
    CConfig& user = User();
    wxRadioBox* clock = Radio(this, ID_SETTINGS_CLOCK);
    // A missing clock control counts as selection 2. Selection 0 stores untimed yes and timed no,
    // 1 stores no and yes, and 2 stores yes and yes.
    const int choice = clock ? clock->GetSelection() : 2;
    user.GetValue(".onlinesearch.untimed") = choice == 1 ? "no" : "yes";
    user.GetValue(".onlinesearch.timed") = choice == 1 || choice == 2 ? "yes" : "no";
    int a = Spin(this, ID_SETTINGS_MIN) ? Spin(this, ID_SETTINGS_MIN)->GetValue() : 1;
    int b = Spin(this, ID_SETTINGS_MAX) ? Spin(this, ID_SETTINGS_MAX)->GetValue() : 60;
    // Both values are clamped to 1..99 and then ordered before being stored as seconds. For
    // example, low 5 with high 3 stores a low of 180 and a high of 300.
    a = std::min(std::max(a, 1), 99);
    b = std::min(std::max(b, 1), 99);
    CString low, high;
    low.AppendFormat("%i", std::min(a, b) * 60);
    high.AppendFormat("%i", std::max(a, b) * 60);
    user.GetValue(".onlinesearch.time.low") = low;
    user.GetValue(".onlinesearch.time.high") = high;
    user.GetValue(".onlinesearch.time.min") = Box(this, ID_SETTINGS_MIN_ENABLED)->GetValue() ? "yes" : "no";
    user.GetValue(".onlinesearch.time.max") = Box(this, ID_SETTINGS_MAX_ENABLED)->GetValue() ? "yes" : "no";
    for (int i = 0; i < 5; ++i)
        user.GetValue(kSkillKeys[i]) = Box(this, ID_SETTINGS_SKILL_BEGINNER + i)->GetValue() ? "yes" : "no";
    CString side;
    side.AppendFormat("%i", Radio(this, ID_SETTINGS_SIDE) ? Radio(this, ID_SETTINGS_SIDE)->GetSelection() : 2);
    user.GetValue(".onlinesearch.side") = side;
    // Confirmed settings reach the disk now, not only at a clean exit.
    GetDialogHost().SaveUserSettings();
    // Code 1 tells the caller the settings were accepted and saved; the cancel and close paths
    // return 0.
    EndModal(1);
}

void COnlineSearchSettingsDialog::OnCancel(wxCommandEvent&)
{
    EndModal(0);
}

void COnlineSearchSettingsDialog::OnClose(wxCloseEvent&)
{
    EndModal(0);
}

void COnlineSearchSettingsDialog::OnDefaultSearch(wxCommandEvent&)
{
    // Answering No leaves every control as it was. A Yes changes only the controls; nothing is
    // stored until OK.
    if (GetPrompt().ShowMessage("Set the search to the default (broad) settings?", "Set Default Search",
                                wxYES_NO | wxICON_QUESTION, this) == wxNO)
        return;
    // The broad search means both clock kinds, 1 to 60 minutes with both limits off, every skill
    // level, and side selection 2.
    Radio(this, ID_SETTINGS_CLOCK)->SetSelection(2);
    Spin(this, ID_SETTINGS_MIN)->SetValue(1);
    Spin(this, ID_SETTINGS_MAX)->SetValue(60);
    Box(this, ID_SETTINGS_MIN_ENABLED)->SetValue(false);
    Box(this, ID_SETTINGS_MAX_ENABLED)->SetValue(false);
    for (int i = 0; i < 5; ++i)
        Box(this, ID_SETTINGS_SKILL_BEGINNER + i)->SetValue(true);
    Radio(this, ID_SETTINGS_SIDE)->SetSelection(2);
    UpdateEnabled();
}

void COnlineSearchSettingsDialog::OnAllSkills(wxCommandEvent&)
{
    for (int i = 0; i < 5; ++i)
        Box(this, ID_SETTINGS_SKILL_BEGINNER + i)->SetValue(true);
}

void COnlineSearchSettingsDialog::OnPreferences(wxCommandEvent&)
{
    // The nested preferences dialog runs on top of this one, and its result is not used here.
    COnlinePreferencesDialog dialog(this);
    dialog.ShowModal();
}

void COnlineSearchSettingsDialog::OnUpdateEnabled(wxCommandEvent&)
{
    UpdateEnabled();
}

void COnlineSearchSettingsDialog::OnLowChanged(wxSpinEvent&)
{
    wxSpinCtrl* low = Spin(this, ID_SETTINGS_MIN);
    wxSpinCtrl* high = Spin(this, ID_SETTINGS_MAX);
    // Raising low above high drags high up with it, so low 30 against high 20 sets high to 30.
    if (low->GetValue() > high->GetValue())
        high->SetValue(low->GetValue());
}

void COnlineSearchSettingsDialog::OnHighChanged(wxSpinEvent&)
{
    wxSpinCtrl* low = Spin(this, ID_SETTINGS_MIN);
    wxSpinCtrl* high = Spin(this, ID_SETTINGS_MAX);
    // Lowering high below low drags low down with it, so high 10 against low 25 sets low to 10.
    if (high->GetValue() < low->GetValue())
        low->SetValue(high->GetValue());
}

void COnlineSearchSettingsDialog::OnSkillClicked(wxCommandEvent& event)
{
    // Returns at the first checked box. Only when the click left all five unchecked does it warn
    // and re-check the clicked box, found by the event id.
    for (int i = 0; i < 5; ++i)
        if (Box(this, ID_SETTINGS_SKILL_BEGINNER + i)->GetValue())
            return;
    GetPrompt().ShowMessage("Please check at least one experience level.", "Skill Level", wxOK | wxICON_INFORMATION,
                            this);
    if (wxCheckBox* box = Box(this, event.GetId()))
        box->SetValue(true);
}
