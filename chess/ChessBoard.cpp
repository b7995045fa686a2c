/*
 * Keeps a chess position as an 8x8 grid of piece ids, a piece table indexed by id whose slot 0 is
 * an empty sentinel, a list of ids still on the board, per-side lists of captured ids, a move
 * history and two clocks. Ids come from a counter that Clear resets to 0, so the first piece gets
 * 1 and a piece's id is also its index in the table. MakeMove first normalises the move and then
 * updates grid, piece records, captures, history and clock before passing the turn. ReplayInto and
 * GoBackToMove rebuild a position by replaying history onto a fresh start, and every copy
 * re-points each piece's owner at itself.
 */
#include "chess/ChessBoard.h"

#include <cstring>

namespace {

// Passed as the piece table's first construction argument; the start position uses 33 slots, the
// sentinel plus 32 pieces.
const int kPieceCapacity = 40;

// Rows 0 and 7 count for either colour; the pawn's colour is not looked at here.
bool IsLastRank(int y)
{
    return y == 0 || y == 7;
}

} // namespace

// Construction ends in Clear, so a new board holds only the sentinel, no pieces and no clock mode;
// the time-control figures are zeroed here because Clear leaves them alone.
CChessBoard::CChessBoard()
    : m_pieces(kPieceCapacity, 10),
      m_onBoard(32, 10),
      m_history(100, 50, Zorlin::CArray<SHistoryEntry>::kGrowDouble),
      m_movesPerPeriod(0),
      m_period(0.0),
      m_gameTime(0.0)
{
    m_captured[0].InitCapacity(20);
    m_captured[1].InitCapacity(20);
    Clear();
}

// CopyFrom assigns every field, so no Clear is needed after the arrays are set up.
CChessBoard::CChessBoard(const CChessBoard& other)
    : m_pieces(kPieceCapacity, 10), m_onBoard(32, 10), m_history(100, 50, Zorlin::CArray<SHistoryEntry>::kGrowDouble)
{
    CopyFrom(other);
}

CChessBoard& CChessBoard::operator=(const CChessBoard& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

CChessBoard::~CChessBoard() = default;

void CChessBoard::CopyFrom(const CChessBoard& other)
{
    std::memcpy(m_grid, other.m_grid, sizeof(m_grid));
    m_pieces = other.m_pieces;
    // The copied records still point at the source board; each is re-pointed so that a move made
    // through a piece drives this board.
    for (int i = 0; i < m_pieces.GetCount(); ++i)
        m_pieces.GetAt(i)->m_owner = this;
    // The sentinel in slot 0 belongs to no board.
    m_pieces.GetAt(0)->m_owner = nullptr;
    m_onBoard = other.m_onBoard;
    m_captured[0] = other.m_captured[0];
    m_captured[1] = other.m_captured[1];
    m_sideToMove = other.m_sideToMove;
    m_lastId = other.m_lastId;
    m_ply = other.m_ply;
    m_halfMoveClock = other.m_halfMoveClock;
    m_history = other.m_history;
    m_clockMode = other.m_clockMode;
    m_movesPerPeriod = other.m_movesPerPeriod;
    m_period = other.m_period;
    m_gameTime = other.m_gameTime;
    m_clocks[0] = other.m_clocks[0];
    m_clocks[1] = other.m_clocks[1];
}

void CChessBoard::Clear()
{
    m_history.SetGrowStep(50);
    // Slot 0 is refilled with the sentinel so ids and indices line up again: the next AddPiece
    // gets id 1 at index 1.
    m_pieces.SetSize(0);
    CPiece* empty = m_pieces.AddNew();
    empty->Set(COLOUR_NONE, PIECE_NONE, false);
    m_history.SetSize(0);
    m_onBoard.SetSize(0);
    m_captured[0].SetSize(0);
    m_captured[1].SetSize(0);
    std::memset(m_grid, 0, sizeof(m_grid));
    m_clocks[0] = m_clocks[1] = 0.0;
    // The mode drops to none, but moves per period, period and whole-game time keep their values.
    m_clockMode = CLOCK_NONE;
    m_sideToMove = WHITE;
    m_lastId = 0;
    m_ply = 0;
    m_halfMoveClock = 0;
}

void CChessBoard::SetupStartPosition()
{
    static const PieceType kBackRank[8] = { PIECE_ROOK, PIECE_KNIGHT, PIECE_BISHOP, PIECE_QUEEN,
                                            PIECE_KING, PIECE_BISHOP, PIECE_KNIGHT, PIECE_ROOK };
    Clear();
    // Ids follow the order of adding: White's back rank 1-8, then pawns alternating by file (a2 9,
    // a7 10, up to h7 24), then Black's back rank 25-32; files f to h (x 5-7) are marked king's
    // side.
    for (int x = 0; x < 8; ++x)
        AddPiece(WHITE, kBackRank[x], x, 0, x >= 5);
    for (int x = 0; x < 8; ++x) {
        AddPiece(WHITE, PIECE_PAWN, x, 1, false);
        AddPiece(BLACK, PIECE_PAWN, x, 6, false);
    }
    for (int x = 0; x < 8; ++x)
        AddPiece(BLACK, kBackRank[x], x, 7, x >= 5);
    m_sideToMove = WHITE;
    m_ply = 0;
    m_halfMoveClock = 0;
}

bool CChessBoard::AddPiece(Colour colour, PieceType type, int x, int y, bool kingsSide)
{
    // Refusals happen before the counter moves, so a failed add uses no id.
    if (!SSquare(x, y).IsOnBoard() || m_grid[x][y] != 0)
        return false;
    if ((colour != WHITE && colour != BLACK) || type < PIECE_PAWN || type > PIECE_KING)
        return false;
    // Pre-increment keeps ids equal to table indices, because AddNew appends right after the
    // previous piece.
    int id = ++m_lastId;
    CPiece* piece = m_pieces.AddNew();
    piece->Set(colour, type, kingsSide);
    piece->m_x = x;
    piece->m_y = y;
    piece->m_owner = this;
    m_grid[x][y] = id;
    m_onBoard.Add(id);
    return true;
}

// Shifts the tail left so the remaining ids keep their order: [1,2,3,4] without 2 becomes [1,3,4];
// an id not in the list leaves it unchanged.
void CChessBoard::RemoveFromOnBoard(int id)
{
    int n = m_onBoard.GetCount();
    int* ids = m_onBoard.GetData();
    for (int i = 0; i < n; ++i) {
        if (ids[i] == id) {
            std::memmove(ids + i, ids + i + 1, sizeof(int) * size_t(n - i - 1));
            m_onBoard.SetSize(n - 1);
            return;
        }
    }
}

bool CChessBoard::RemovePieceAt(const SSquare& square)
{
    int id = GetIdAt(square);
    if (id == 0)
        return false;
    // Only the grid and the on-board list change; the record keeps its last square and its slot,
    // so the id is never reused.
    m_grid[square.x][square.y] = 0;
    RemoveFromOnBoard(id);
    return true;
}

int CChessBoard::GetIdAt(const SSquare& square) const
{
    return square.IsOnBoard() ? m_grid[square.x][square.y] : 0;
}

CPiece& CChessBoard::GetPieceAt(const SSquare& square)
{
    // An empty or off-board square yields the sentinel, so callers test m_type against PIECE_NONE
    // rather than a null pointer.
    return *m_pieces.GetAt(GetIdAt(square));
}

const CPiece& CChessBoard::GetPieceAt(const SSquare& square) const
{
    return *m_pieces.GetAt(GetIdAt(square));
}

CPiece& CChessBoard::GetPiece(int id)
{
    // Ids outside 1 to count-1 fall back to the sentinel.
    return *m_pieces.GetAt(id > 0 && id < m_pieces.GetCount() ? id : 0);
}

const CPiece& CChessBoard::GetPiece(int id) const
{
    return *m_pieces.GetAt(id > 0 && id < m_pieces.GetCount() ? id : 0);
}

const CPiece* CChessBoard::FindKing(Colour colour) const
{
    // Searches only pieces still on the board, in adding order, and returns the first king of that
    // colour, or null on an empty board.
    for (int i = 0; i < m_onBoard.GetCount(); ++i) {
        const CPiece& piece = GetPiece(*m_onBoard.GetAt(i));
        if (piece.m_colour == colour && piece.m_type == PIECE_KING)
            return &piece;
    }
    return nullptr;
}

CPiece* CChessBoard::FindKing(Colour colour)
{
    return const_cast<CPiece*>(static_cast<const CChessBoard*>(this)->FindKing(colour));
}

int CChessBoard::CollectPieces(PieceType type, Zorlin::CArray<CPiece*>& out)
{
    int found = 0;
    for (int i = 0; i < m_onBoard.GetCount(); ++i) {
        CPiece& piece = GetPiece(*m_onBoard.GetAt(i));
        // Only the side to move counts; matches are appended to out without clearing it, and the
        // result counts just this call's matches.
        if (piece.m_colour == m_sideToMove && piece.m_type == type) {
            out.Add(&piece);
            ++found;
        }
    }
    return found;
}

// Makes a caller's move record consistent with the board before it is
// played, or refuses it: a move must never leave the grid and the list of
// pieces on the board telling different stories.
bool CChessBoard::NormaliseMove(CMove& move) const
{
    const CPiece& piece = GetPieceAt(move.m_from);
    // An empty from-square gives the sentinel, whose PIECE_NONE refuses the move.
    if (piece.m_type == PIECE_NONE || !move.m_to.IsOnBoard() || move.m_from == move.m_to)
        return false;
    const CPiece& target = GetPieceAt(move.m_to);
    if (move.IsCastling()) {
        const CPiece& rook = GetPieceAt(move.m_rookFrom);
        if (piece.m_type != PIECE_KING || rook.m_type == PIECE_NONE)
            return false;
        if (move.m_rookFrom == move.m_from || move.m_rookTo == move.m_to || !move.m_rookTo.IsOnBoard())
            return false;
        // Each destination may be empty or be the square the other piece leaves: king f1, rook h1,
        // king to g1 and rook to f1 passes because f1 is the king's from-square. Castling returns
        // with its kind and promotion as given.
        bool kingFree = target.m_type == PIECE_NONE || move.m_to == move.m_rookFrom;
        bool rookFree = GetPieceAt(move.m_rookTo).m_type == PIECE_NONE || move.m_rookTo == move.m_from;
        return kingFree && rookFree;
    }
    if (target.m_type != PIECE_NONE && target.m_colour == piece.m_colour)
        return false;
    // En passant keeps the caller's captured square and needs an empty target and an enemy on that
    // square.
    if (move.m_kind == MOVE_EN_PASSANT) {
        const CPiece& victim = GetPieceAt(move.m_captured);
        return target.m_type == PIECE_NONE && victim.m_type != PIECE_NONE && victim.m_colour != piece.m_colour;
    }
    // Any other kind is replaced by what the target shows: a quiet move onto an enemy becomes a
    // capture of m_to, a claimed capture of an empty square becomes normal.
    if (target.m_type != PIECE_NONE) {
        move.m_kind = MOVE_CAPTURE;
        move.m_captured = move.m_to;
    } else {
        move.m_kind = MOVE_NORMAL;
    }
    // A pawn on the last rank never stays a pawn (nor becomes a king).
    if (piece.m_type == PIECE_PAWN && IsLastRank(move.m_to.y)) {
        if (!IsPromotionType(move.m_promotion))
            move.m_promotion = PIECE_QUEEN;
    } else {
        move.m_promotion = PIECE_NONE;
    }
    return true;
}

bool CChessBoard::MakeMove(CMove& move, double ms)
{
    if (!NormaliseMove(move))
        return false;
    // Text is made only when the caller gave none, while the board still shows the position before
    // the move.
    if (move.m_text.IsEmpty()) {
        Zorlin::CString san;
        MakeSan(move, san);
    }

    int id = GetIdAt(move.m_from);
    CPiece& piece = GetPiece(id);
    // A pawn move or MOVE_CAPTURE resets the clock; castling and other piece moves add one.
    if (piece.m_type == PIECE_PAWN || move.m_kind == MOVE_CAPTURE)
        m_halfMoveClock = 0;
    else
        ++m_halfMoveClock;

    // The type changes in the existing record, so the piece keeps its id and its pawn origin.
    if (piece.m_type == PIECE_PAWN && IsLastRank(move.m_to.y))
        piece.m_type = move.m_promotion;

    if (move.IsCapture()) {
        // The victim's id is read before RemovePieceAt empties its square; index 0 holds White's
        // captures, 1 Black's.
        m_captured[m_sideToMove == BLACK ? 1 : 0].Add(GetIdAt(move.m_captured));
        RemovePieceAt(move.m_captured);
    }

    // Lift the king before the rook lands, so neither overwrites the other.
    m_grid[move.m_from.x][move.m_from.y] = 0;
    // For king f1, rook h1, O-O: f1 is cleared, then h1, the rook goes to f1, the king to g1.
    if (move.IsCastling()) {
        int rookId = GetIdAt(move.m_rookFrom);
        CPiece& rook = GetPiece(rookId);
        m_grid[move.m_rookFrom.x][move.m_rookFrom.y] = 0;
        m_grid[move.m_rookTo.x][move.m_rookTo.y] = rookId;
        rook.m_lastMovePly = m_ply;
        ++rook.m_movesMade;
        rook.m_x = move.m_rookTo.x;
        rook.m_y = move.m_rookTo.y;
    }
    m_grid[move.m_to.x][move.m_to.y] = id;
    piece.m_x = move.m_to.x;
    piece.m_y = move.m_to.y;

    // No move takes less than no time: a clock never gains more than its
    // control gives, whatever time a caller or a file names.
    if (!(ms > 0.0))
        ms = 0.0;
    // History and clock see the mover and the ply before the increment; the turn passes only
    // afterwards.
    AppendHistory(move, ms);
    RunClock(ms);

    m_sideToMove = OtherColour(m_sideToMove);
    // The ply stamped is the one the move was played at, so a game's first move records 0.
    piece.m_lastMovePly = m_ply;
    ++m_ply;
    ++piece.m_movesMade;
    return true;
}

void SHistoryEntry::SetText(const Zorlin::CString& text)
{
    m_move.m_text = text;
    // However long the text was, the short copy holds at most 11 bytes.
    int n = text.GetLength();
    if (n > int(sizeof(m_shortText)) - 1)
        n = int(sizeof(m_shortText)) - 1;
    std::memcpy(m_shortText, text.GetText(), size_t(n));
    // The short copy is always null-terminated.
    m_shortText[n] = 0;
}

void CChessBoard::AppendHistory(const CMove& move, double ms)
{
    // The time is stored as charged, after MakeMove's clamp, so a replay charges the same amount.
    SHistoryEntry* entry = m_history.AddNew();
    entry->m_timeSpent = ms;
    entry->m_move = move;
    entry->SetText(move.m_text);
}

// The period is added once, at White's move whose number equals the moves
// per period; stored games and peers count time this way.
void CChessBoard::RunClock(double ms)
{
    if (m_clockMode == CLOCK_NONE)
        return;
    // Clocks hold seconds while ms is milliseconds; m_sideToMove is still the mover here.
    m_clocks[m_sideToMove == BLACK ? 1 : 0] -= ms / 1000.0;
    // White's move number is m_ply/2+1 before the increment: with 40 moves, ply 78 gives 40 and
    // both clocks gain the period, and no later move matches since the test is equality. A
    // whole-game limit only subtracts.
    if (m_clockMode == CLOCK_MOVES_PER_PERIOD && m_sideToMove == WHITE && m_ply / 2 + 1 == m_movesPerPeriod) {
        m_clocks[0] += m_period;
        m_clocks[1] += m_period;
    }
}

// Moves ids on the grid without normalising and without history, ply, side, captured lists or
// clocks; removed pieces still leave the on-board list, and only the mover's record gets its new
// square.
bool CChessBoard::ApplyToGrid(const CMove& move)
{
    int id = GetIdAt(move.m_from);
    if (id == 0 || !move.m_to.IsOnBoard())
        return false;
    int rookId = 0;
    if (move.IsCastling() && move.m_rookTo.IsOnBoard() && move.m_rookTo != move.m_to)
        rookId = GetIdAt(move.m_rookFrom);
    // Both from-squares are emptied before anything lands, so a rook landing on the king's old
    // square finds nothing to remove.
    m_grid[move.m_from.x][move.m_from.y] = 0;
    if (rookId != 0)
        m_grid[move.m_rookFrom.x][move.m_rookFrom.y] = 0;
    if (move.m_kind == MOVE_EN_PASSANT)
        RemovePieceAt(move.m_captured);
    // Whatever stands on the target is removed, which is how a capture happens here.
    RemovePieceAt(move.m_to);
    m_grid[move.m_to.x][move.m_to.y] = id;
    CPiece& piece = GetPiece(id);
    piece.m_x = move.m_to.x;
    piece.m_y = move.m_to.y;
    if (rookId != 0) {
        RemovePieceAt(move.m_rookTo);
        m_grid[move.m_rookTo.x][move.m_rookTo.y] = rookId;
    }
    return true;
}

void CChessBoard::ReplayInto(CChessBoard& target, CMove& lastMove, int count) const
{
    // Replaying into itself would reset the history being read, so it replays from a copy.
    if (&target == this) {
        CChessBoard copy(*this);
        copy.ReplayInto(target, lastMove, count);
        return;
    }
    if (count < 0)
        count = 0;
    if (count > m_history.GetCount())
        count = m_history.GetCount();
    // SetupStartPosition goes through Clear, which drops the clock mode, so the control is set
    // again; the clocks start full and the replay recharges each stored time.
    target.SetupStartPosition();
    if (m_clockMode == CLOCK_MOVES_PER_PERIOD)
        target.SetTimeControl(m_movesPerPeriod, m_period);
    else if (m_clockMode == CLOCK_WHOLE_GAME)
        target.SetTimeLimit(m_gameTime);
    for (int i = 0; i < count; ++i) {
        const SHistoryEntry* entry = m_history.GetAt(i);
        CMove move = entry->m_move;
        target.MakeMove(move, entry->m_timeSpent);
    }
    // With count 0, lastMove keeps the caller's value.
    if (count > 0)
        lastMove = m_history.GetAt(count - 1)->m_move;
}

bool CChessBoard::GoBackToMove(int n)
{
    CChessBoard fresh;
    CMove lastMove;
    // ReplayInto clamps n; the assignment then re-points every owner at this board, and the result
    // is always true.
    ReplayInto(fresh, lastMove, n);
    *this = fresh;
    return true;
}

void CChessBoard::SetTimeControl(int moves, double seconds)
{
    m_clockMode = CLOCK_MOVES_PER_PERIOD;
    m_movesPerPeriod = moves;
    m_period = seconds;
    // Both clocks start at one full period.
    m_clocks[0] = m_clocks[1] = seconds;
}

void CChessBoard::SetTimeLimit(double seconds)
{
    m_clockMode = CLOCK_WHOLE_GAME;
    m_gameTime = seconds;
    // Both clocks start at the whole-game time.
    m_clocks[0] = m_clocks[1] = seconds;
}
