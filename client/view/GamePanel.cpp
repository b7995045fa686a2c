/*
 * Builds the column beside the board as a sash layout window, with a clock strip across the top
 * and a splitter below it. The splitter's first pane is the HTML game page and its second pane,
 * when shown, is the move list. The constructor creates these children and reads both page
 * templates. DoLayout stacks the clock and the splitter; it runs on each resize and whenever the
 * clock is toggled. UpdatePage fills the page's variables and shows the current template. A
 * selected move-list row goes through SelectPly, which takes the current game from the frame's
 * chess window and replays its history into a scratch board, so the game itself is not changed.
 */
#include "client/view/GamePanel.h"

#include <wx/listctrl.h>

#include "chess/ChessBoard.h"
#include "client/core/AppServices.h"
#include "client/core/ChessView.h"
#include "client/core/FrameView.h"
#include "client/core/Game.h"
#include "client/dialogs/LayoutKit.h"
#include "client/view/BoardRenderer.h"
#include "client/view/ChessWindow.h"
#include "client/view/ClockWindow.h"
#include "client/view/GamePage.h"
#include "client/view/HtmlText.h"
#include "client/view/MoveList.h"
#include "client/view/PanelSplitter.h"
#include "client/view/WebPanel.h"

using namespace Zorlin;

namespace {

const int kInitialHeight = 1000;

// Returns the frame's chess view only when it is a CChessWindow. It gives null when there is no
// frame or the view is of another kind, so every caller must check the result.
CChessWindow* Canvas()
{
    CFrameView* frame = GetAppServices().GetFrameView();
    return frame ? dynamic_cast<CChessWindow*>(frame->GetChessView()) : nullptr;
}

} // namespace

wxBEGIN_EVENT_TABLE(CGamePanel, wxSashLayoutWindow)
    EVT_ERASE_BACKGROUND(CGamePanel::OnEraseBackground)
    EVT_SIZE(CGamePanel::OnSize)
    EVT_LIST_ITEM_SELECTED(CGamePanel::kMoveListId, CGamePanel::OnMoveSelected)
wxEND_EVENT_TABLE()

CGamePanel::CGamePanel(wxWindow* parent, wxWindowID id)
    : wxSashLayoutWindow(parent, id, wxDefaultPosition, wxSize(kWidth, kInitialHeight), wxCLIP_CHILDREN | wxSW_3D,
                         "layoutWindow"),
      m_showMoveList(false), m_selectedPly(-1), m_clock(nullptr), m_page(nullptr), m_moveList(nullptr),
      m_splitter(nullptr)
{
    // The panel docks on the right and stacks vertically. Its default width is kWidth scaled for
    // the desktop's text size; the large initial height is replaced by the layout.
    SetOrientation(wxLAYOUT_VERTICAL);
    SetAlignment(wxLAYOUT_RIGHT);
    const int width = LayoutKit::ScaledWidth(this, kWidth);
    SetDefaultSize(wxSize(width, kInitialHeight));

    m_clock = new CClockWindow(this, wxID_ANY);
    m_splitter = new CPanelSplitter(this, wxID_ANY, wxDefaultPosition, wxSize(width, kInitialHeight),
                                    wxSP_LIVE_UPDATE | wxSP_3DSASH | wxSP_NOBORDER | wxNO_FULL_REPAINT_ON_RESIZE,
                                    "splitterWindow");
    m_splitter->SetMinimumPaneSize(kMinimumPaneSize);
    m_moveList = new CMoveList(m_splitter, kMoveListId);
    m_page = new CWebPanel(m_splitter, wxID_ANY);

    // Both templates are read once here and their results are ignored. ReadTemplate assigns the
    // loaded text to the string whether or not the load succeeded.
    ReadTemplate("inplay.htm", m_template);
    ReadTemplate("notinplay.htm", m_notInPlayTemplate);

    // The panel starts with only the page in the splitter. The clock and the move list stay hidden
    // until ShowClock or ShowMoveList asks for them.
    m_clock->Hide();
    m_moveList->Hide();
    m_page->Show();
    m_page->SetSize(width, kInitialHeight);
    m_splitter->Initialize(m_page);
    m_splitter->Show();
}

CGamePanel::~CGamePanel() = default;

bool CGamePanel::ReadTemplate(const char* name, CString& out)
{
    // The language is read from the user settings on every call. The path is that language's HTML
    // folder plus the name, read from the program drive.
    CString language = GetLanguage(GetAppServices().GetUserSettings());
    CHtmlText text;
    bool ok = ::LoadTemplate(GetAppServices().GetProgramDrive(), (GetHtmlFolder(language) + name).GetText(), text);
    out = text;
    return ok;
}

bool CGamePanel::LoadTemplate(const char* name)
{
    // A null name becomes the empty string, so the read is still tried, with only the folder path.
    if (!name)
        name = "";
    return ReadTemplate(name, m_template);
}

void CGamePanel::UpdatePage(CGame* game, CChessBoard* board, CPlayer* white, CPlayer* black)
{
    // The fields go into the page's own variables so that the page is
    // expanded once: text from outside is never scanned for fields again.
    FillGamePageVariables(game, board, white, black, GetAppServices().GetProgramSettings(),
                          m_page->GetVariables());
    m_page->ShowHtml(CHtmlText(m_template));
}

void CGamePanel::ShowMoveList(bool show)
{
    // The flag is stored even when hiding, because OnSize calls ShowMoveList again with it to put
    // the split back after a resize.
    m_showMoveList = show;
    if (show) {
        m_page->Show();
        m_moveList->Show();
        if (!m_splitter->IsSplit())
            m_splitter->SplitHorizontally(m_page, m_moveList);
    } else {
        // Unsplit removes only the move-list pane, so the page then fills the whole splitter.
        if (m_splitter->IsSplit())
            m_splitter->Unsplit(m_moveList);
        m_moveList->Hide();
    }
}

void CGamePanel::ShowClock(bool show)
{
    m_clock->Show(show);
    DoLayout();
}

bool CGamePanel::IsClockShown() const
{
    return m_clock->IsShown();
}

void CGamePanel::DoLayout()
{
    wxSize size = GetClientSize();
    // The clock takes kClockHeight pixels at the top only while it is shown, and the splitter gets
    // the rest. For example, a 160x600 client area with the clock shown gives the clock 0,0,160,46
    // and the splitter 0,46,160,554.
    int clockHeight = m_clock->IsShown() ? kClockHeight : 0;
    m_clock->SetSize(0, 0, size.x, clockHeight);
    m_splitter->SetSize(0, clockHeight, size.x, size.y - clockHeight);
}

void CGamePanel::OnSize(wxSizeEvent&)
{
    // A resize first redoes the layout, then reapplies the stored move-list state, then shows the
    // splitter again.
    DoLayout();
    ShowMoveList(m_showMoveList);
    m_splitter->Show();
}

// Erasing is skipped because DoLayout makes the clock and the splitter cover the whole client
// area.
void CGamePanel::OnEraseBackground(wxEraseEvent&)
{
}

void CGamePanel::ResetMoveList()
{
    m_moveList->Reset();
    // -1 means no row is selected. The next SelectPly therefore shows its position directly
    // instead of animating.
    m_selectedPly = -1;
}

void CGamePanel::FillMoveList(const CChessBoard& board)
{
    m_moveList->Fill(board);
    m_selectedPly = -1;
}

void CGamePanel::AddMove(const CString& san)
{
    m_moveList->AddMove(san);
}

void CGamePanel::OnMoveSelected(wxListEvent& event)
{
    SelectPly(int(event.GetIndex()));
}

void CGamePanel::SelectPly(int row)
{
    CChessWindow* canvas = Canvas();
    CGame* game = canvas ? canvas->GetGame() : nullptr;
    // Without a frame, a chess window or a game, the selection is dropped and m_selectedPly keeps
    // its old value.
    if (!game)
        return;
    const CChessBoard& board = game->GetBoard();
    // Row 0 is the start position; rows past the history (the list may be
    // ahead of the game while it is refilled) show nothing.
    if (row < 0 || row > board.GetHistory().GetCount())
        return;
    // The renderer's square images are cleared before any position is shown.
    if (CBoardRenderer* scene = canvas->GetScene())
        scene->ClearSquareImages();
    CChessBoard scratch;
    CMove lastMove;
    // Only a step forward by exactly one row is animated. For example, going from 4 to 5 replays
    // the board to ply 4 and animates history entry 4. Any other jump, including row 0, replays
    // straight to the row and shows it with its last move.
    if (row >= 1 && m_selectedPly == row - 1) {
        board.ReplayInto(scratch, lastMove, row - 1);
        CMove move = board.GetHistory().GetAt(row - 1)->m_move;
        canvas->ShowMoveAnimated(scratch, move);
    } else {
        board.ReplayInto(scratch, lastMove, row);
        canvas->ShowPosition(scratch, lastMove);
    }
    m_selectedPly = row;
}
