/*
 * Routes every question the client asks through one CPrompt: GetPrompt gives the prompt put in
 * place with SetPrompt, or else a single CWxPrompt that shows wxWidgets dialogs. CWxPrompt picks
 * an owner window for each dialog and cuts its text to fit that owner's screen. CScriptedPrompt
 * stands in for the user. Install puts it in place and its destructor puts the previous prompt
 * back. Each question is recorded in m_asked and answered from the queued answers in order, then
 * by m_responder, and finally by a cautious default that is counted in m_unexpected.
 */
#include "client/core/Prompt.h"

#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/colordlg.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include "client/core/FileFilter.h"
#include "client/core/MessageFit.h"
#include "client/core/WxText.h"
#include "client/dialogs/LayoutKit.h"

using Zorlin::CArray;
using Zorlin::CString;

namespace {

// Made on first use and kept until exit; GetPrompt falls back to it whenever no other prompt is
// set.
CWxPrompt& ToolkitPrompt()
{
    static CWxPrompt prompt;
    return prompt;
}

// Null means the toolkit prompt answers; SetPrompt changes it and hands back the one it replaces,
// so installs can nest.
CPrompt* g_prompt = nullptr;

// A question without a window of its own goes over the window the user is
// in, or else the main window; never over a passing picture (a tool window
// such as the title splash), which closes as soon as the question takes the
// focus and would take its question with it.
bool CanOwn(wxWindow* window)
{
    // A window that is hidden, being deleted or waiting for deletion would vanish under its
    // dialog, so it cannot own one either.
    return window && window->IsShown() && !window->IsBeingDeleted() &&
           !(wxTheApp && wxTheApp->IsScheduledForDestruction(window)) &&
           !window->HasFlag(wxFRAME_TOOL_WINDOW);
}

// A parent the caller gives is used as it is, without the CanOwn checks; only a chosen owner is
// checked. A null result gives a dialog with no owner.
wxWindow* Owner(wxWindow* parent)
{
    if (parent)
        return parent;
    wxWindow* active = wxGetActiveWindow();
    active = active ? wxGetTopLevelParent(active) : nullptr;
    if (CanOwn(active))
        return active;
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    return CanOwn(top) ? top : nullptr;
}

// The text as a box on the screen of owner can show it whole, buttons included.
wxString Fitted(const CString& text, wxWindow* owner)
{
    // When no display is known, the text is fitted to a 1024 by 768 area.
    wxRect area(0, 0, 1024, 768);
    if (wxDisplay::GetCount() > 0) {
        // Without an owner, or when the owner is on no display, display 0 is measured.
        const int index = owner ? wxDisplay::GetFromWindow(owner) : wxNOT_FOUND;
        area = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
    }
    const SMessageTextLimits limits = MessageTextLimits(area.width, area.height);
    return ToWx(FitMessageText(text, limits.columns, limits.lines));
}

// A caption is one line of the title bar.
wxString FittedCaption(const CString& caption, wxWindow* owner)
{
    // Only the first line of the fitted text is kept, so a caption with line breaks shows up to
    // its first break.
    return Fitted(caption, owner).BeforeFirst('\n');
}

} // namespace

bool CPrompt::AskYesNo(const CString& text, const CString& caption, wxWindow* parent)
{
    // Only wxYES counts as yes, so closing the box any other way answers no.
    return ShowMessage(text, caption, wxYES_NO | wxICON_QUESTION, parent) == wxYES;
}

// A prompt that cannot ask for a colour reports the question as cancelled and leaves the three
// values as they were.
bool CPrompt::AskColour(const CString&, int&, int&, int&, wxWindow*)
{
    return false;
}

CPrompt& GetPrompt()
{
    // Re-read on each call, so a prompt installed later takes the questions asked after that.
    return g_prompt ? *g_prompt : ToolkitPrompt();
}

CPrompt* SetPrompt(CPrompt* prompt)
{
    CPrompt* previous = g_prompt;
    g_prompt = prompt;
    return previous;
}

// ------------------------------------------------------------ the toolkit's

int CWxPrompt::ShowMessage(const CString& text, const CString& caption, long style, wxWindow* parent)
{
    // The owner is found once, and both the text and the caption are fitted to that same window's
    // screen.
    wxWindow* owner = Owner(parent);
    return wxMessageBox(Fitted(text, owner), FittedCaption(caption, owner), style, owner);
}

int CWxPrompt::AskChoice(const CString& message, const CString& caption, const CArray<CString>& choices,
                         wxWindow* parent, int width, int height)
{
    wxArrayString items;
    for (int i = 0; i < choices.GetCount(); ++i)
        items.Add(ToWx(*choices.GetAt(i)));
    wxWindow* owner = Owner(parent);
    wxSingleChoiceDialog dialog(owner, Fitted(message, owner), FittedCaption(caption, owner), items);
    // The size is set only when both are positive; otherwise the dialog keeps its own size.
    if (width > 0 && height > 0)
        dialog.SetSize(width, height);
    if (dialog.ShowModal() != wxID_OK)
        return -1;
    return dialog.GetSelection();
}

bool CWxPrompt::AskText(const CString& message, const CString& caption, CString& text, wxWindow* parent)
{
    wxWindow* owner = Owner(parent);
    wxTextEntryDialog dialog(owner, Fitted(message, owner), FittedCaption(caption, owner), ToWx(text));
    // The entry fields are fitted first, and then the sizer's hints are set so the dialog grows to
    // the fields' new height. In the other order the dialog would keep the old, smaller size.
    for (wxWindow* child : dialog.GetChildren())
        if (wxTextCtrl* field = dynamic_cast<wxTextCtrl*>(child))
            LayoutKit::FitEntryHeight(field);
    if (wxSizer* sizer = dialog.GetSizer())
        sizer->SetSizeHints(&dialog);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    text = FromWx(dialog.GetValue());
    return true;
}

bool CWxPrompt::AskFile(const CString& message, const CString& folder, const CString& file,
                        const CString& wildcard, long style, wxWindow* parent, CString& path)
{
    // An empty filter falls back to the toolkit's all-files wildcard, and a style of 0 to the
    // default open style. The message and paths are shown as given, not fitted.
    const CString filter = MakeFileFilter(wildcard);
    wxFileDialog dialog(Owner(parent), ToWx(message), ToWx(folder), ToWx(file),
                        filter.IsEmpty() ? wxString(wxFileSelectorDefaultWildcardStr) : ToWx(filter),
                        style ? style : long(wxFD_DEFAULT_STYLE));
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = FromWx(dialog.GetPath());
    return true;
}

bool CWxPrompt::AskColour(const CString& caption, int& red, int& green, int& blue, wxWindow* parent)
{
    wxColourData data;
    // Each part is cast to unsigned char, so the values are expected to be 0 to 255. A value
    // outside that range wraps, for example 256 becomes 0.
    data.SetColour(wxColour((unsigned char)red, (unsigned char)green, (unsigned char)blue));
    wxColourDialog dialog(Owner(parent), &data);
    dialog.SetTitle(ToWx(caption));
    if (dialog.ShowModal() != wxID_OK)
        return false;
    wxColour chosen = dialog.GetColourData().GetColour();
    red = chosen.Red();
    green = chosen.Green();
    blue = chosen.Blue();
    return true;
}

// ------------------------------------------------------------- scripted

CScriptedPrompt::CScriptedPrompt() = default;

// Only an installed prompt puts back the one it replaced. Prompts installed one inside another
// must end in reverse order, or an older prompt is restored too early.
CScriptedPrompt::~CScriptedPrompt()
{
    if (m_installed)
        SetPrompt(m_previous);
}

// A second Install does nothing, so m_previous keeps the prompt from before the first one.
void CScriptedPrompt::Install()
{
    if (m_installed)
        return;
    m_previous = SetPrompt(this);
    m_installed = true;
}

void CScriptedPrompt::QueueButton(int button)
{
    SAnswer answer;
    answer.code = button;
    m_queue.Add(answer);
}

void CScriptedPrompt::QueueChoice(int index)
{
    SAnswer answer;
    answer.code = index;
    // A negative index queues a cancelled choice; AskChoice turns it into -1.
    answer.accepted = index >= 0;
    m_queue.Add(answer);
}

void CScriptedPrompt::QueueText(const CString& text, bool accepted)
{
    SAnswer answer;
    // The code mirrors the dialog's result, but AskText returns only accepted and the text.
    answer.code = accepted ? wxID_OK : wxID_CANCEL;
    answer.text = text;
    answer.accepted = accepted;
    m_queue.Add(answer);
}

void CScriptedPrompt::QueueColour(int red, int green, int blue, bool accepted)
{
    SAnswer answer;
    // The three parts are packed into one code, for example red 255, green 128 and blue 0 give
    // 0xFF8000. AskColour unpacks them again with the same shifts.
    answer.code = ((red & 0xFF) << 16) | ((green & 0xFF) << 8) | (blue & 0xFF);
    answer.accepted = accepted;
    m_queue.Add(answer);
}

// Counts the recorded questions whose text equals text exactly, in every kind of question; the
// colour question's text is its starting "r,g,b".
int CScriptedPrompt::CountText(const char* text) const
{
    int n = 0;
    for (int i = 0; i < m_asked.GetCount(); ++i)
        if (m_asked.GetAt(i)->text == text)
            ++n;
    return n;
}

void CScriptedPrompt::Clear()
{
    m_asked.RemoveAll();
    m_queue.RemoveAll();
    m_next = 0;
    m_unexpected = 0;
}

// Every question is recorded before it is answered. Queued answers are used in order whatever kind
// of question they were meant for, and m_next moves past them without removing them, so only Clear
// starts the queue over. The responder is asked only after the queue runs out, and the cautious
// answer only when there is no responder.
CScriptedPrompt::SAnswer CScriptedPrompt::Take(const SQuestion& question, const SAnswer& cautious)
{
    m_asked.Add(question);
    if (m_next < m_queue.GetCount())
        return *m_queue.GetAt(m_next++);
    if (m_responder)
        return m_responder(question);
    ++m_unexpected;
    return cautious;
}

int CScriptedPrompt::ShowMessage(const CString& text, const CString& caption, long style, wxWindow*)
{
    SQuestion question;
    question.kind = kMessage;
    question.text = text;
    question.caption = caption;
    question.style = style;
    SAnswer cautious;
    // The least harmful button is the default: wxCANCEL when the box has one, else wxNO for a
    // yes/no box, else wxOK. For wxYES_NO | wxCANCEL this gives wxCANCEL.
    cautious.code = (style & wxCANCEL) ? wxCANCEL : (style & wxYES_NO) ? wxNO : wxOK;
    return Take(question, cautious).code;
}

int CScriptedPrompt::AskChoice(const CString& message, const CString& caption, const CArray<CString>& choices,
                               wxWindow*, int width, int height)
{
    SQuestion question;
    question.kind = kChoice;
    question.text = message;
    question.caption = caption;
    question.choices = choices;
    question.width = width;
    question.height = height;
    SAnswer cautious;
    cautious.code = -1;
    int index = Take(question, cautious).code;
    // A queued index outside the list answers like a cancel: with 3 choices, an index of 5 gives
    // -1.
    return index >= 0 && index < choices.GetCount() ? index : -1;
}

bool CScriptedPrompt::AskText(const CString& message, const CString& caption, CString& text, wxWindow*)
{
    SQuestion question;
    question.kind = kText;
    question.text = message;
    question.caption = caption;
    // The unexpected default is a default-made SAnswer, and text changes only when that answer is
    // accepted.
    SAnswer answer = Take(question, SAnswer());
    if (answer.accepted)
        text = answer.text;
    return answer.accepted;
}

bool CScriptedPrompt::AskFile(const CString& message, const CString& folder, const CString& file, const CString&,
                              long style, wxWindow*, CString& path)
{
    SQuestion question;
    question.kind = kFile;
    question.text = message;
    question.style = style;
    question.folder = folder;
    question.file = file;
    SAnswer answer = Take(question, SAnswer());
    if (answer.accepted)
        path = answer.text;
    return answer.accepted;
}

bool CScriptedPrompt::AskColour(const CString& caption, int& red, int& green, int& blue, wxWindow*)
{
    SQuestion question;
    question.kind = kColour;
    question.caption = caption;
    // The starting colour is recorded as decimal text, for example "255,128,0", so a test can
    // compare it as one string.
    question.text.AppendFormat("%d,%d,%d", red, green, blue);
    SAnswer answer = Take(question, SAnswer());
    if (!answer.accepted)
        return false;
    // Unpacks the code packed by QueueColour, taking 8 bits for each part.
    red = (answer.code >> 16) & 0xFF;
    green = (answer.code >> 8) & 0xFF;
    blue = answer.code & 0xFF;
    return true;
}
