// The frame's game-file commands, dropped files and board snapshots.

#include "client/core/ChessFrame.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include <wx/filedlg.h>
#include <wx/statusbr.h>

#include "client/core/AIGame.h"
#include "client/core/AppServices.h"
#include "client/core/ChessApp.h"
#include "client/core/ClockView.h"
#include "client/core/FrameDropTarget.h"
#include "client/core/GameEndText.h"
#include "client/core/GameFileRules.h"
#include "client/core/PGNGame.h"
#include "client/core/Player.h"
#include "client/core/Prompt.h"
#include "client/core/RemoteTransport.h"
#include "client/core/WxText.h"
#include "client/view/BoardRenderer.h"
#include "client/view/BrowserPanel.h"
#include "client/view/ChessWindow.h"
#include "client/view/GamePanel.h"
#include "client/view/MoveList.h"
#include "foundation/AtomicFile.h"
#include "foundation/Config.h"
#include "foundation/ConfigText.h"
#include "foundation/DiskFailure.h"
#include "foundation/Drive.h"
#include "foundation/Image.h"
#include "foundation/MemFile.h"
#include "foundation/URL.h"
#include "foundation/Win32File.h"
#include "platform/SystemPlaces.h"
#include "foundation/NameText.h"

using Zorlin::CConfig;
using Zorlin::CString;
using Zorlin::CURL;

namespace {

// Filters in the form the wx file dialogs take: a label, a bar, then the pattern.
const char* const kGameFilter = "Rookwell Game (*.rwg) | *.rwg";
const char* const kTransportFilter = "Rookwell File (*.rwf) | *.rwf";
const char* const kBitmapFilter = "Bitmap files (*.bmp) | *.bmp";

// Creates the user drive's active games folder when missing and returns it as a disk path, the
// starting folder of the save and open dialogs.
CString ActiveGamesFolder()
{
    Zorlin::CDrive& drive = GetAppServices().GetUserDrive();
    drive.MakeDirectory(CURL("/active games/"));
    CURL folder("/active games/");
    drive.GetFullPath(folder, "");
    return folder;
}

// A save that failed: the file, and the cause the disk gave.
CString NotSavedText(const CString& path, int error)
{
    return CString("Could not save!\n\n") + path + "\n\n" + Zorlin::DiskFailureSentence(error);
}

} // namespace

// The frame takes dropped files through a CFrameDropTarget that is given the frame.
void CChessFrame::InstallDropTarget()
{
    SetDropTarget(new CFrameDropTarget(*this));
}

// ------------------------------------------------------------ save

void CChessFrame::OnSaveGame(wxCommandEvent&) { SaveGame(false); }
void CChessFrame::OnSaveGameAs(wxCommandEvent&) { SaveGame(true); }

// Saves to the game's own path, asking for one only when it has none.
bool CChessFrame::SaveGame()
{
    return SaveGame(false);
}

bool CChessFrame::SaveGame(bool saveAs)
{
    CGame* game = GetGame();
    if (!game)
        return false;
    CString path = game->GetSavedPath();
    // A game never saved has no path to write to, so the dialog is shown as for Save As.
    if (path.IsEmpty())
        saveAs = true;
    const char* caption = saveAs ? "Save As" : "Save";
    if (saveAs) {
        SSaveFile dialog;
        dialog.title = "Save game";
        dialog.folder = ActiveGamesFolder();
        dialog.file = MakeSavedGameName(*game, ".rwg");
        dialog.filter = kGameFilter;
        dialog.caption = caption;
        dialog.own = game->GetSavedPath();
        if (!AskFileToSave(dialog, this, path))
            return false;
        game->SetSavedPath(path);
    }

    if (!WriteSavedGame(*game, path, caption))
        return false;
    // Rebuilt only after a successful write, so the browser's list of active games shows the new
    // file.
    if (CBrowserPanel* browser = dynamic_cast<CBrowserPanel*>(m_browserPanel)) {
        browser->ListActiveGames();
        browser->Rebuild(true);
    }
    return true;
}

// A null caption means a silent write: a failure is told only through the result and errno.
bool CChessFrame::WriteSavedGame(CGame& game, const CString& path, const char* caption)
{
    CConfig saved;
    game.Save(saved);
    // Written beside the old file and renamed over it, so a save that fails
    // half-way leaves the last good one.
    if (!saved.WriteDiskFile(path, true)) {
        const int error = errno;
        if (caption)
            GetPrompt().ShowMessage(NotSavedText(path, error), caption, wxOK | wxICON_ERROR, this);
        // Restored because showing the message may change errno, and KeepUnsavedGame reads the
        // cause from it.
        errno = error;
        return false;
    }
    // The ply now on the board is recorded as the saved one.
    game.SetSavedPly(game.GetBoard().GetPly());
    return true;
}

bool CChessFrame::KeepUnsavedGame()
{
    CGame* game = GetGame();
    // Nothing to keep counts as success.
    if (!game || !game->HasUnsavedPlay())
        return true;
    CString path = game->GetSavedPath();
    if (path.IsEmpty()) {
        CString folder = ActiveGamesFolder();
        // Ensures a trailing slash before the file name is appended.
        if (folder.IsEmpty() || folder[folder.GetLength() - 1] != '/')
            folder.Append('/');
        const CString name = MakeSavedGameName(*game, "");
        auto taken = [](const CString& file) { return access(file.GetText(), F_OK) == 0; };
        // Tries name.rwg, then name (2).rwg, name (3).rwg and so on up to name (99).rwg, stopping
        // at the first that does not exist.
        for (int copy = 1; copy < 100 && (path.IsEmpty() || taken(path)); ++copy) {
            path = folder + name;
            if (copy > 1)
                path.AppendFormat(" (%d)", copy);
            path += ".rwg";
        }
        // When all 99 names are taken the game is not kept and no path is set on it.
        if (taken(path))
            return false;
        game->SetSavedPath(path);
    }
    // Nobody may be there to answer: a failure goes to the log.
    const bool kept = WriteSavedGame(*game, path, nullptr);
    // errno is read before fprintf can change it.
    const int error = errno;
    if (kept)
        fprintf(stderr, "The game in play was kept in %s\n", Zorlin::EscapeForLog(path).GetText());
    else
        fprintf(stderr, "The game in play could not be kept in %s: %s.\n", Zorlin::EscapeForLog(path).GetText(),
                Zorlin::DiskFailureCause(error).GetText());
    return kept;
}

// ------------------------------------------------------------ open

void CChessFrame::OnOpenGame(wxCommandEvent&)
{
    // Returns without a dialog when MayLeaveGame refuses.
    if (!MayLeaveGame())
        return;
    CString path;
    if (!GetPrompt().AskFile("Select a game to open", ActiveGamesFolder(), CString(), kGameFilter,
                             wxFD_OPEN | wxFD_FILE_MUST_EXIST, this, path) ||
        path.IsEmpty())
        return;
    OpenGameFile(path);
}

void CChessFrame::OpenGameFile(const CString& diskPath)
{
    if (diskPath.IsEmpty())
        return;
    CConfig saved;
    {
        Zorlin::CWin32File file(diskPath, Zorlin::CFile::kModeRead);
        // A path that is not a regular file is refused along with one that would not open.
        if (!file.IsOpen() || !file.IsRegular()) {
            GetPrompt().ShowMessage("Could not open the game file.", "Open", wxOK | wxICON_ERROR, this);
            return;
        }
        // A file cut short would open as a shorter game, and the next save
        // would write that over what is left of the original.
        if (file.GetSize() > kMaxSavedGameBytes || !Zorlin::ReadWhole(saved, file)) {
            // Reached for a file above kMaxSavedGameBytes as well as for one that does not read
            // whole.
            GetPrompt().ShowMessage("Could not read the game file.", "Open", wxOK | wxICON_ERROR, this);
            return;
        }
    }

    const CString type = saved.GetValueOr(".game.type", "");
    bool loaded = false;
    // Only the computer kind sets loaded; the network and unknown kinds return here, and the email
    // and viewed kinds show the game for viewing and fall through with loaded false.
    switch (ClassifySavedGame(type)) {
    case ESavedGameKind::kComputer:
        loaded = CAIGame::Restore(diskPath, saved);
        break;
    case ESavedGameKind::kNetwork:
        // A saved network game goes back to the peer of a running network
        // game; without one there is nothing to restore it into.
        if (CGame* current = GetGame(); current && current->RequestRestore(saved))
            return;
        GetPrompt().ShowMessage("To restore this game please host or join a network game first.\n", "Network Game",
                                wxOK, nullptr);
        return;
    case ESavedGameKind::kEmail:
        GetPrompt().ShowMessage("You can only view a saved email game.\n\nTo respond, open the last '.rwf' file "
                                "you were sent.",
                                "Open", wxOK | wxICON_INFORMATION, this);
        // Without a remote transport, or when it does not take the game, the email game is shown
        // as a viewed game.
        if (!GetRemoteTransport() || !GetRemoteTransport()->OpenSavedEmailGame(saved))
            OpenViewedGame(saved);
        break;
    case ESavedGameKind::kViewed:
        OpenViewedGame(saved);
        break;
    case ESavedGameKind::kUnknown: {
        CString text;
        text.AppendFormat("Don't recognise a '%s' game type.\n\nVersion mis-match?", type.GetText());
        GetPrompt().ShowMessage(text, "Open", wxOK | wxICON_ERROR, this);
        return;
    }
    }

    // The board's scene and marks are cleared for every kind that reaches this point.
    if (CBoardRenderer* scene = GetScene()) {
        scene->Clear();
        scene->ClearMarks();
    }
    // A restored computer game is drawn from its board, takes the opened path as its save path and
    // has its end judged; the other kinds only resync the scene.
    if (loaded) {
        ShowPosition();
        CanvasUpdateStatus();
        if (CGame* game = GetGame())
            game->SetSavedPath(diskPath);
        JudgeRestoredEnd();
    } else {
        CanvasSyncScene();
    }
    ShowBrowser(false, true);
}

// Builds a fresh game from the start position, loads the saved moves into it and hands it to the
// canvas, then refreshes the move list, panel and drawing from it.
void CChessFrame::OpenViewedGame(CConfig& saved)
{
    CChessWindow* canvas = GetChessWindow();
    if (!canvas)
        return;
    CPGNGame* game = new CPGNGame();
    game->Setup();
    game->GetBoard().SetupStartPosition();
    game->LoadMoves(saved, true);
    canvas->ResetView(game, true, false);
    RefreshFromGame();
    UpdateGamePanel();
    CanvasRedraw();
}

void CChessFrame::JudgeRestoredEnd()
{
    CGame* game = GetGame();
    if (!game)
        return;
    // The board's own verdict comes first, and its status text is used as given.
    SRestoredEnd end = JudgeRestoredGame(game->GetBoard());
    // A result the file kept (a resignation, a loss on time) stands where
    // the board tells none.
    if (end.result == RESULT_NONE)
        end.result = game->GetResult();
    // A result without text gets one from GameEndText, for example a resignation kept in the file.
    if (end.result != RESULT_NONE && end.status.IsEmpty())
        end.status = GameEndText(game->GetBoard(), end.result, game->GetEndNote());
    // The status is written even when empty, which clears older text.
    if (wxStatusBar* bar = GetStatusBar())
        bar->SetStatusText(ToWx(end.status), 0);
    if (end.result == RESULT_NONE)
        return;
    game->SetResult(end.result);
    // The tag follows the result so the saved game carries it.
    game->GetTags()["Result"] = ResultText(end.result);
    // A game saved after its last move is over: nobody is asked to move
    // again and its clock stays still.
    game->SetInPlay(false);
    if (CClockView* clock = GetClockView())
        clock->Stop();
    UpdateGamePanel();
}

void CChessFrame::OnOpenTransportFile(wxCommandEvent&)
{
    // RWF files are looked for on the desktop, and the chosen one is handed to the app.
    CString folder = DesktopFolder();
    CString path;
    if (!GetPrompt().AskFile("Select a RWF file to open", folder, CString(), kTransportFilter,
                             wxFD_OPEN | wxFD_FILE_MUST_EXIST, this, path) ||
        path.IsEmpty())
        return;
    if (CChessApp* app = GetChessApp())
        app->OpenTransportFile(path.GetText());
}

// ------------------------------------------------------------ the view

void CChessFrame::FillMoveListFromGame(int count)
{
    CGamePanel* panel = GetGamePanelWindow();
    CGame* game = GetGame();
    CMoveList* list = panel ? panel->GetMoveList() : nullptr;
    if (!list || !game)
        return;
    const Zorlin::CArray<SHistoryEntry>& history = game->GetBoard().GetHistory();
    // Clamped to the history: asking for 40 moves with 30 recorded fills 30.
    if (count > history.GetCount())
        count = history.GetCount();
    // Frozen so the list is redrawn once rather than once per move.
    list->Freeze();
    panel->ResetMoveList();
    for (int i = 0; i < count; ++i)
        list->AddMove(CString(history.GetAt(i)->m_shortText));
    list->Thaw();
}

void CChessFrame::ShowPosition()
{
    CGame* game = GetGame();
    CChessWindow* canvas = GetChessWindow();
    if (!game || !canvas)
        return;
    const Zorlin::CArray<SHistoryEntry>& history = game->GetBoard().GetHistory();
    // The last recorded move is highlighted and the whole history listed, even when the board
    // stands at an earlier ply.
    if (history.GetCount() > 0)
        canvas->SetLastMove(history.GetAt(-1)->m_move);
    canvas->SyncScene();
    FillMoveListFromGame(history.GetCount());
    UpdateGamePanel();
}

void CChessFrame::RefreshFromGame()
{
    CGame* game = GetGame();
    CChessWindow* canvas = GetChessWindow();
    if (!game || !canvas)
        return;
    const CChessBoard& board = game->GetBoard();
    // Unlike ShowPosition this follows the board's ply: at ply 12 of 20 recorded moves the
    // highlight is entry 11 and the list holds 12 moves.
    const int ply = board.GetPly();
    // At ply 0 there is no last move to highlight.
    if (ply > 0 && ply <= board.GetHistory().GetCount())
        canvas->SetLastMove(board.GetHistory().GetAt(ply - 1)->m_move);
    canvas->SyncScene();
    FillMoveListFromGame(ply);
    UpdateGamePanel();
}

// ------------------------------------------------------------ snapshot

void CChessFrame::OnSaveSnapshot(wxCommandEvent&)
{
    // The file is asked for before the picture is taken, so a cancel leaves the view untouched.
    CString path;
    SSaveFile dialog;
    dialog.title = "Save Screen Image";
    dialog.filter = kBitmapFilter;
    dialog.caption = "Screenshot";
    if (!AskFileToSave(dialog, this, path))
        return;

    // The picture is read back from the board's window, which must be on
    // the screen for that.
    ShowBrowser(false, true);
    CChessWindow* canvas = GetChessWindow();
    CBoardRenderer* scene = canvas ? canvas->GetScene() : nullptr;
    Zorlin::CImage image;
    bool grabbed = false;
    // Grabbing needs a rendering context and a window on screen with nonzero width and height.
    if (scene && canvas->HasContext() && canvas->IsShownOnScreen() && canvas->GetClientSize().x > 0 &&
        canvas->GetClientSize().y > 0) {
        // Rendered first so the grabbed picture is the board as it stands.
        canvas->Render();
        grabbed = scene->GrabImage(image);
    }
    if (!grabbed) {
        GetPrompt().ShowMessage("Could not take a screenshot.", "Screenshot", wxOK | wxICON_WARNING, this);
        return;
    }

    // Encoded in memory and written at once: a failure leaves no part of a
    // picture, and an older file of that name as it was.
    bool written = false;
    // Only the disk's failures have a cause to name.
    int diskError = 0;
    try {
        Zorlin::CMemFile encoded;
        // Opened for reading and writing so the encoded picture can be read back after the rewind.
        encoded.Open(path, Zorlin::CFile::kModeRead | Zorlin::CFile::kModeWrite | Zorlin::CFile::kModeCreate);
        // Save returns 0 on success; the rewind lets WriteFileAtomically copy the encoding from
        // its start.
        if (image.Save(encoded) == 0 && encoded.Seek(0, 0)) {
            written = Zorlin::WriteFileAtomically(path, encoded);
            diskError = written ? 0 : errno;
        }
    } catch (...) {
        written = false;
    }
    if (!written)
        GetPrompt().ShowMessage(diskError ? CString("Could not write image.\n\n") + Zorlin::DiskFailureSentence(diskError)
                                          : CString("Could not write image."),
                                "Screenshot", wxOK | wxICON_WARNING, this);
}
