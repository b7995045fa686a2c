/*
 * A headerless three-column report list (number, White, Black) for a game's moves. Reset leaves a
 * single blank row 0 and sets m_rowCount to 1. AddMove inserts each move at m_rowCount, taking the
 * row's texts from MakeMoveListRow, then colours the row and scrolls to it. Fill rebuilds the list
 * from a board's history between Freeze and Thaw, so the list is not redrawn after every row.
 */
#include "client/view/MoveList.h"

#include <wx/settings.h>

#include "chess/ChessBoard.h"
#include "client/core/WxText.h"
#include "client/dialogs/LayoutKit.h"
#include "client/view/MoveListRows.h"

using Zorlin::CString;

namespace {

const int kPanelWidth = 160;
const int kMoveColumnWidth = 55;

SRowColour RgbOf(const wxColour& colour)
{
    return {colour.Red(), colour.Green(), colour.Blue()};
}

} // namespace

CMoveList::CMoveList(wxWindow* parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_NO_HEADER | wxNO_FULL_REPAINT_ON_RESIZE),
      m_rowCount(1)
{
    int edge = wxSystemSettings::GetMetric(wxSYS_EDGE_X, this);
    int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    // A negative metric means the system gave no value, so 2 and 16 pixels are used instead.
    if (edge < 0)
        edge = 2;
    if (scrollBar < 0)
        scrollBar = 16;
    // The panel and the moves grow with the desktop's text size.
    const int panelWidth = LayoutKit::ScaledWidth(this, kPanelWidth);
    const int moveWidth = LayoutKit::ScaledWidth(this, kMoveColumnWidth);
    // The number column takes what is left of the panel after the edges, the scroll bar and the
    // two move columns, but never less than 10. For example, width 160, edge 2, scroll bar 16 and
    // moves 55 give (80-2)*2 - 16 - 110 = 30.
    int first = (panelWidth / 2 - edge) * 2 - scrollBar - 2 * moveWidth;
    InsertColumn(0, "#", wxLIST_FORMAT_LEFT, first > 10 ? first : 10);
    InsertColumn(1, "White", wxLIST_FORMAT_LEFT, moveWidth);
    InsertColumn(2, "Black", wxLIST_FORMAT_LEFT, moveWidth);
    Reset();
}

void CMoveList::ColourRow(int row)
{
    SRowColour menu = RgbOf(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU));
    SRowColour window = RgbOf(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    // The background comes from MoveListRowColour, given the row and the current menu and window
    // colours, which are read again on every call.
    SRowColour colour = MoveListRowColour(row, menu, window);
    SetItemBackgroundColour(row, wxColour(colour.r, colour.g, colour.b));
}

void CMoveList::AddMove(const CString& san)
{
    int n = m_rowCount;
    SMoveListRow row = MakeMoveListRow(n, san);
    long index = InsertItem(n, ToWx(row.m_label));
    SetItem(index, 1, ToWx(row.m_white));
    SetItem(index, 2, ToWx(row.m_black));
    ColourRow(int(index));
    EnsureVisible(index);
    ++m_rowCount;
}

void CMoveList::Reset()
{
    DeleteAllItems();
    m_rowCount = 1;
    InsertItem(0, "");
    ColourRow(0);
}

void CMoveList::Fill(const CChessBoard& board)
{
    Freeze();
    Reset();
    const Zorlin::CArray<SHistoryEntry>& history = board.GetHistory();
    for (int i = 0; i < history.GetCount(); ++i)
        AddMove(CString(history.GetAt(i)->m_shortText));
    Thaw();
}

CString CMoveList::GetCellText(int row, int column) const
{
    // A row or column out of range returns an empty string instead of querying the control.
    if (row < 0 || row >= GetItemCount() || column < 0 || column > 2)
        return CString();
    return FromWx(GetItemText(row, column));
}
