/*
 * The Game Over window and its one-time carrying out of the ticked options. The constructor copies
 * everything the options need from the game (PGN text, file name, players, end text, the client's
 * saved path, the shared game record) and numbers this end by raising the record's end count.
 * CarryOut runs at most once per window and only when no later end of the same record has opened
 * since; it hands the ticks to CarryOutGameOver and, when asked, refreshes the side panel and
 * browser and reports a PGN that could not be kept. OK, the close box, Escape, the destructor,
 * FinishAll and CloseAllBut all lead to CarryOut.
 */
#include "client/dialogs/GameOverDialog.h"

#include <ctime>
#include <vector>

#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include "client/core/AppServices.h"
#include "client/core/Game.h"
#include "client/core/GameEndText.h"
#include "client/core/GameFileRules.h"
#include "client/core/GameRecord.h"
#include "client/core/WxText.h"
#include "client/dialogs/DialogHost.h"
#include "client/dialogs/DialogIds.h"
#include "client/dialogs/DialogLayouts.h"
#include "client/dialogs/DialogSupport.h"
#include "client/dialogs/GameOverOptions.h"
#include "client/core/PlayedGameFile.h"
#include "client/core/PlayedGames.h"
#include "client/core/Prompt.h"
#include "client/view/ViewHost.h"
#include "foundation/Buffer.h"
#include "foundation/BufferFile.h"
#include "foundation/Config.h"
#include "foundation/Drive.h"
#include "foundation/URL.h"

using namespace Zorlin;

wxBEGIN_EVENT_TABLE(CGameOverDialog, wxDialog)
    EVT_BUTTON(ID_GAMEOVER_OK, CGameOverDialog::OnOK)
    EVT_CLOSE(CGameOverDialog::OnClose)
wxEND_EVENT_TABLE()

namespace {

// The game is written as PGN into a memory buffer, the second argument true when it has no White
// tag; the text taken is the file's size in bytes.
CString PgnOf(CGame& game)
{
    CBuffer buffer;
    CBufferFile file(&buffer, 1);
    game.WritePgn(file, !game.GetTags().Contains("White"));
    CString text;
    text.Append(reinterpret_cast<const char*>(buffer.GetData()), int(file.GetSize()));
    return text;
}

CString Tag(CGame& game, const char* name)
{
    // A missing tag gives the empty string.
    const CString* value = game.GetTags().Find(name);
    return value ? *value : CString();
}

CString HexColour(const wxColour& colour)
{
    CString text;
    // The colour comes out as six hex digits inside quotes, e.g. red 255, green 128, blue 0 gives
    // "#FF8000", ready to drop into an HTML attribute.
    text.AppendFormat("\"#%02X%02X%02X\"", colour.Red(), colour.Green(), colour.Blue());
    return text;
}

// Only the copy the client keeps in "active games" is ever removed: a game
// the user opened from a folder of their own stays where it is.
bool IsClientsCopy(const CString& savedPath)
{
    // No saved path: nothing to remove.
    if (savedPath.IsEmpty())
        return false;
    Zorlin::CURL folder("/active games/");
    // The "active games" URL is resolved against the user drive by GetFullPath before
    // IsFileInFolder compares it with the saved path.
    GetAppServices().GetUserDrive().GetFullPath(folder, "");
    return IsFileInFolder(savedPath, folder);
}

CString Players(CGame& game)
{
    CString white = Tag(game, "White"), black = Tag(game, "Black");
    // A missing name shows as "?", e.g. only White "Ann" gives "Ann vs ?".
    return (white.IsEmpty() ? CString("?") : white) + " vs " + (black.IsEmpty() ? CString("?") : black);
}

bool Checked(wxWindow* dialog, int id)
{
    wxCheckBox* box = dynamic_cast<wxCheckBox*>(dialog->FindWindow(id));
    // A box that is not there counts as unticked.
    return box && box->GetValue();
}

} // namespace

CString CGameOverDialog::LostGameText(const CString& players, const CString& error, bool savedGameKept)
{
    CString text("The game ");
    text += players;
    text += " could not be kept in \"played games\": ";
    text += error;
    // savedGameKept picks which advice ends the message.
    text += savedGameKept ? ".\n\nIts saved game in \"active games\" is kept."
                          : ".\n\nIt is still on the board: save it (Game, Save Game) before starting another.";
    return text;
}

// m_record is declared before m_end, so it is set first; m_end takes the record's end count after
// the increment, e.g. 1 for the first end and 2 when that was taken back and the game ended again.
CGameOverDialog::CGameOverDialog(CGame& game, int result, wxWindow* parent, int id, const char* page)
    : wxDialog(parent, id, "Game Over", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU),
      m_result(result), m_record(game.GetRecord()), m_end(++m_record->ends), m_savedPath(game.GetSavedPath()),
      m_pgn(PgnOf(game)),
      m_pgnName(MakePlayedGameName(Tag(game, "White"), Tag(game, "Black"), time(nullptr))),
      m_players(Players(game)), m_endText(GameEndText(game.GetBoard(), game.GetResult(), game.GetEndNote())), m_done(false), m_html(nullptr)
{
    // An earlier end of this game, taken back since: its window has nothing
    // left to do and goes.
    for (wxWindow* window : wxTopLevelWindows)
        if (CGameOverDialog* earlier = dynamic_cast<CGameOverDialog*>(window);
            earlier && earlier != this && earlier->m_record == m_record && !earlier->m_done) {
            // Marked done before Destroy, so the earlier window's destructor carries out nothing
            // of the end that was taken back.
            earlier->m_done = true;
            earlier->Destroy();
        }
    // A saved path outside the client's "active games" is dropped, so this window never removes it
    // and its box is disabled below.
    if (!IsClientsCopy(m_savedPath))
        m_savedPath = CString();
    if (page) {
        // The HTML window is made before GameOverPageLayout builds the page layout.
        m_html = new wxHtmlWindow(this, ID_GAMEOVER_PAGE, wxDefaultPosition, wxSize(300, 160),
                                  wxHW_SCROLLBAR_AUTO, "htmlWindow");
        LoadPage(page);
        GameOverPageLayout(this, true, true);
    } else {
        GameOverLayout(this, true, true);
    }
    // Without a client's copy the remove option is unticked and cannot be ticked.
    if (m_savedPath.IsEmpty())
        if (wxCheckBox* remove = dynamic_cast<wxCheckBox*>(FindWindow(ID_GAMEOVER_REMOVE_SAVED))) {
            remove->SetValue(false);
            remove->Disable();
        }
    if (!m_endText.IsEmpty()) {
        wxStaticText* said = new wxStaticText(this, wxID_ANY, ToWx(m_endText), wxDefaultPosition, wxDefaultSize, 0,
                                               "resultText");
        said->SetFont(said->GetFont().Bold().Larger());
        // Inserted at the top of the dialog's sizer, above the laid-out controls.
        GetSizer()->Insert(0, said, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
    }
    // Escape is an OK for what is ticked, as closing the window is.
    SetEscapeId(ID_GAMEOVER_OK);
    // A game that ended without a result ("*", the link to the opponent
    // lost) is kept but counts as no win, loss or draw.
    if (game.GetResult() == RESULT_NONE)
        if (wxCheckBox* record = dynamic_cast<wxCheckBox*>(FindWindow(ID_GAMEOVER_RECORD_RESULT))) {
            record->SetValue(false);
            record->Disable();
        }
    // Fitted after the insertions, so the size takes in the end text.
    GetSizer()->Fit(this);
    SetAppIcon(this);
    CentreOnParent(wxBOTH);
}

CString CGameOverDialog::MakeResultPage(const CString& body, const wxColour& background, const wxColour& text)
{
    CString page("<html><body bgcolor=");
    page.Append(HexColour(background));
    page.Append(" text=");
    page.Append(HexColour(text));
    page.Append("><font face=\"arial,Helvetica,san-serif\">");
    page.Append(body);
    page.Append("</font></body></html>");
    return page;
}

void CGameOverDialog::LoadPage(const char* page)
{
    CString language = GetAppServices().GetUserSettings().GetValueOr(".preferences.language", "");
    CString body;
    // Both language and page must be plain names so the path stays inside "/html/"; e.g. "en" and
    // "won" read "/html/en/won.htm". Otherwise the body stays empty.
    if (CURL::IsPlainName(language) && CURL::IsPlainName(page)) {
        CString path;
        path.AppendFormat("/html/%s/%s.htm", language.GetText(), page);
        body = ReadTextFile(GetAppServices().GetProgramDrive(), path);
    }
    // An empty body still gives a page, in the dialog's own colours.
    m_html->SetPage(ToWx(MakeResultPage(body, GetBackgroundColour(), GetForegroundColour())));
}

CGameOverDialog::~CGameOverDialog()
{
    // Reached when the window is destroyed, including with its parent at the program's end; the
    // ticks are carried out without refreshing panels, or nothing happens when already done.
    CarryOut(false);
}

void CGameOverDialog::FinishAll()
{
    // refreshViews is false: at the program's end the panels are not refreshed and no message is
    // shown.
    for (wxWindow* window : wxTopLevelWindows)
        if (CGameOverDialog* dialog = dynamic_cast<CGameOverDialog*>(window))
            dialog->CarryOut(false);
}

void CGameOverDialog::CloseAllBut(const SGameRecord* record)
{
    // Gathered first: carrying one out may tell the user something, whose
    // window joins the list, and whose event loop may destroy another.
    std::vector<wxWeakRef<CGameOverDialog>> closing;
    for (wxWindow* window : wxTopLevelWindows)
        if (CGameOverDialog* dialog = dynamic_cast<CGameOverDialog*>(window);
            dialog && !dialog->m_done && dialog->m_record.get() != record)
            closing.emplace_back(dialog);
    for (wxWeakRef<CGameOverDialog>& dialog : closing) {
        // The weak reference turns null when the window was destroyed meanwhile.
        if (!dialog || dialog->m_done)
            continue;
        // Hidden first, as OnOK does, before the options are carried out.
        dialog->Hide();
        dialog->CarryOut(true);
        // Checked again: the event loop of a message shown by CarryOut may have destroyed this
        // window.
        if (dialog)
            dialog->Destroy();
    }
}

void CGameOverDialog::CarryOut(bool refreshViews)
{
    // m_done is set before any other step, so a second call, even during a message CarryOut shows,
    // returns at once.
    if (m_done)
        return;
    m_done = true;
    // A later end of the same game has raised the count: this window's choices are dropped and the
    // later window decides.
    if (m_end != m_record->ends)
        return;
    SGameOverChoice choice;
    // Removal is asked for only when a client's copy is known.
    choice.removeSaved = Checked(this, ID_GAMEOVER_REMOVE_SAVED) && !m_savedPath.IsEmpty();
    choice.keepPgn = Checked(this, ID_GAMEOVER_SAVE_PGN);
    choice.count = Checked(this, ID_GAMEOVER_RECORD_RESULT);
    SFinishedGame game;
    game.pgnName = m_pgnName;
    game.pgn = m_pgn;
    game.result = m_result;
    game.savedPath = m_savedPath;
    CDialogHost& host = GetDialogHost();
    // Counted at once on disk too: a kill later loses no statistic.
    const SGameOverDone done =
        CarryOutGameOver(GetAppServices().GetUserDrive(), GetAppServices().GetUserSettings(), GetPlayedGames(), game,
                         choice, *m_record, [&host] { return host.SaveUserSettings(); });
    if (!refreshViews)
        return;
    // Only the lists that changed are rescanned; the browser is rebuilt on every refresh.
    if (done.removed)
        host.RescanActiveGames();
    if (choice.keepPgn && !done.lost)
        host.RescanPlayedGames();
    GetViewHost().RebuildBrowser(false);
    if (done.lost)
        GetPrompt().ShowMessage(LostGameText(m_players, done.error, !m_savedPath.IsEmpty()), "Game Not Kept",
                                wxOK | wxICON_ERROR, GetParent());
}

void CGameOverDialog::OnOK(wxCommandEvent&)
{
    // Hidden before carrying out, then destroyed; the destructor's CarryOut then finds m_done set
    // and returns.
    Hide();
    CarryOut(true);
    Destroy();
}

void CGameOverDialog::OnClose(wxCloseEvent&)
{
    // Closing is an OK for what is ticked: the game is not lost.
    Hide();
    CarryOut(true);
    Destroy();
}
