/*
 * Gathers the popups and the board, chat, voice and sound actions an online game uses, reaching
 * the frame and app through the app's services. Popups sit in owner lists: one list per request
 * kind, one for plain messages and one for the game-over options. Each popup is given its list, so
 * it leaves that list as it closes. Opening a request of a kind, or the options, first closes
 * whatever that list holds, while messages pile up. The board, chat and sound helpers do nothing
 * when the frame, canvas, app or media is missing.
 */
#include "client/remote/GridmoorGameWindows.h"

#include <vector>

#include "client/core/AppServices.h"
#include "client/core/ChessApp.h"
#include "client/core/ChessFrame.h"
#include "client/core/MediaSet.h"
#include "client/core/VoicePlayer.h"
#include "client/remote/SendChallengeDialog.h"
#include "client/view/ChatWindow.h"
#include "client/view/ChessWindow.h"
#include "foundation/Drive.h"
#include "foundation/File.h"

using Zorlin::CAssocArray;
using Zorlin::CString;

namespace {

// Seconds a message popup stays open before its close timer shuts it.
const int kMessageSeconds = 10;

// Null when there is no frame view or it is not a CChessFrame.
CChessFrame* Frame()
{
    return dynamic_cast<CChessFrame*>(GetAppServices().GetFrameView());
}

// Null when there is no frame view or its chess view is not a CChessWindow.
CChessWindow* Canvas()
{
    CFrameView* frame = GetAppServices().GetFrameView();
    return frame ? dynamic_cast<CChessWindow*>(frame->GetChessView()) : nullptr;
}

} // namespace

CGridmoorGameWindows::CGridmoorGameWindows() = default;

CGridmoorGameWindows::~CGridmoorGameWindows()
{
    CloseAll();
}

void CGridmoorGameWindows::CloseList(CHtmlPopup::COwnerList& list, bool follow)
{
    // Closing makes a popup leave the list, and a followed link may open or
    // close others: work from a copy.
    std::vector<CHtmlPopup*> popups;
    for (CHtmlPopup::COwnerList::SNode* node = list.GetHead(); node; node = node->next)
        popups.push_back(node->value);
    for (CHtmlPopup* popup : popups) {
        // Each copied popup is looked up again, comparing pointers only, because an earlier close
        // in this loop may already have removed it from the list.
        bool stillThere = false;
        for (CHtmlPopup::COwnerList::SNode* node = list.GetHead(); node; node = node->next)
            stillThere = stillThere || node->value == popup;
        if (!stillThere)
            continue;
        if (follow) {
            popup->Dismiss();
            continue;
        }
        // Without the handler and the close and timeout links, a silent close runs no link and so
        // sends no answer.
        popup->SetLinkHandler(nullptr);
        popup->m_closeLink = "";
        popup->m_timeoutLink = "";
        popup->Close(true);
    }
}

void CGridmoorGameWindows::ShowMessage(const CString& title, const CString& html)
{
    CHtmlVariables variables;
    variables["message"] = html;
    // Messages do not replace each other: every call adds one more popup to m_others.
    CHtmlPopup* popup = new CHtmlPopup(nullptr, title, "message", &variables);
    popup->m_ownerList = &m_others;
    m_others.Add(popup);
    popup->SetCloseTimer(kMessageSeconds);
    popup->Show();
}

void CGridmoorGameWindows::OpenRequest(ERequest kind, const CString& page, const CString& title,
                                       const CString& closeLink, const CAssocArray<CString>& variables,
                                       CLinkHandler* handler)
{
    // Any earlier popup of this kind is closed silently, so its close link does not fire as if the
    // user had answered it.
    CloseList(m_requests[kind], false);
    CHtmlPopup* popup = new CHtmlPopup(nullptr, title, page, &variables);
    popup->SetLinkHandler(handler);
    popup->m_closeLink = closeLink;
    popup->m_ownerList = &m_requests[kind];
    m_requests[kind].Add(popup);
    popup->Show();
}

bool CGridmoorGameWindows::IsRequestOpen(ERequest kind)
{
    // True while a popup of this kind is still listed, which lasts until it closes.
    return m_requests[kind].GetHead() != nullptr;
}

void CGridmoorGameWindows::ForgetRequest(ERequest)
{
    // A popup leaves its list as it closes; nothing else points at it.
}

void CGridmoorGameWindows::CloseRequests()
{
    for (CHtmlPopup::COwnerList& list : m_requests)
        CloseList(list, false);
}

void CGridmoorGameWindows::DismissAll()
{
    // Unlike CloseAll, each popup is dismissed, so its own closing behaviour runs instead of being
    // cut off.
    for (CHtmlPopup::COwnerList& list : m_requests)
        CloseList(list, true);
    CloseList(m_others, true);
    CloseList(m_options, true);
}

void CGridmoorGameWindows::CloseAll()
{
    for (CHtmlPopup::COwnerList& list : m_requests)
        CloseList(list, false);
    CloseList(m_others, false);
    CloseList(m_options, false);
}

void CGridmoorGameWindows::ShowWrongProtocol()
{
    CAppServices& app = GetAppServices();
    // The page comes from the HTML folder of the user's language setting.
    CString path = GetHtmlFolder(GetLanguage(app.GetUserSettings())) + "wrongprotocol.htm";
    CHtmlText page;
    LoadTemplate(app.GetProgramDrive(), path.GetText(), page);
    app.ShowHtmlMessage("Wrong Protocol", page);
}

void CGridmoorGameWindows::ShowGameOverOptions(CLinkHandler* handler, bool withOpponent)
{
    CloseList(m_options, false);
    CHtmlVariables variables;
    // The propose link appears only when there is an opponent to propose to, and the variable is
    // empty otherwise.
    variables["propose"] = withOpponent ? "<a href=\"propose\">Propose another game</a> to the same opponent<br>" : "";
    CHtmlPopup* popup = new CHtmlPopup(nullptr, "Gridmoor Options", "gameover", &variables);
    popup->SetLinkHandler(handler);
    popup->m_ownerList = &m_options;
    m_options.Add(popup);
    // Beside the board, where the Game Over window (centred on the frame) is not.
    CChessFrame* frame = Frame();
    // A hidden or missing frame gives nothing to stand beside, so the popup is shown in the
    // default way.
    if (frame && frame->IsShown())
        popup->ShowBeside(frame->GetScreenRect());
    else
        popup->Show();
}

void CGridmoorGameWindows::PlaySound(ESound sound)
{
    CChessApp* app = GetChessApp();
    if (!app)
        return;
    // Media is loaded before the set is asked for, so a first sound can play.
    app->LoadMedia();
    CMediaSet* media = app->GetMediaSet();
    if (!media)
        return;
    // The sound value indexes this table, so its order pairs each sound with its effect and the
    // value must be 0 to 2.
    static const CMediaSet::EEffect effects[] = { CMediaSet::kPopup, CMediaSet::kGong, CMediaSet::kTikTok };
    media->PlayEffect(effects[sound]);
}

void CGridmoorGameWindows::Say(const char* phrase)
{
    CChessApp* app = GetChessApp();
    // The voice for WHITE speaks, and a null or empty phrase says nothing.
    CVoicePlayer* voice = app ? app->GetVoice(WHITE) : nullptr;
    if (voice && phrase && *phrase)
        voice->Say(phrase);
}

void CGridmoorGameWindows::ChatNotice(const CString& text)
{
    if (CChessFrame* frame = Frame())
        if (CChatWindow* chat = frame->GetChatWindow())
            chat->AddNotice(text);
}

void CGridmoorGameWindows::ChatLine(const CString& name, const CString& text)
{
    CChessFrame* frame = Frame();
    if (!frame)
        return;
    // Unlike ChatNotice, a chat line brings the chat window up first.
    frame->ShowChat();
    if (CChatWindow* chat = frame->GetChatWindow())
        chat->AddMessage(name, text);
}

void CGridmoorGameWindows::CancelDrag()
{
    if (CChessWindow* canvas = Canvas())
        canvas->CancelDrag();
}

void CGridmoorGameWindows::SetBoardInactive(bool inactive)
{
    if (CChessWindow* canvas = Canvas())
        canvas->SetInactive(inactive);
}

void CGridmoorGameWindows::ShowGameEnd(int outcome)
{
    if (CChessWindow* canvas = Canvas())
        canvas->GameOver(outcome, 0);
}

void CGridmoorGameWindows::Refresh()
{
    CFrameView* frame = GetAppServices().GetFrameView();
    if (!frame)
        return;
    // The scene and status update only when a chess view exists, but the frame refreshes from the
    // game either way.
    if (CChessView* view = frame->GetChessView()) {
        view->SyncScene();
        view->UpdateStatus();
    }
    frame->RefreshFromGame();
}

void CGridmoorGameWindows::ShowNewGame()
{
    // What next after the last game is answered: a new one has begun.
    CloseList(m_options, false);
    if (CChessWindow* canvas = Canvas())
        canvas->ResetView(nullptr, false, true);
}

double CGridmoorGameWindows::Now()
{
    // Monotonic: a step of the wall clock neither holds requests back nor
    // lets them through.
    return CChessWindow::GetSeconds();
}

void CGridmoorGameWindows::RunCommand(const char* command)
{
    // Later, from the event loop: the command may replace the game whose
    // popup link asked for it.
    if (CChessFrame* frame = Frame()) {
        CString name(command);
        // The command is copied into a CString that the lambda captures by value, so the caller's
        // pointer need not outlive this call.
        frame->CallAfter([frame, name]() { frame->ExecuteCommand(name); });
    }
}

int CGridmoorGameWindows::AskChallenge(bool timed, int minutes)
{
    CFrameView* frame = GetAppServices().GetFrameView();
    CSendChallengeDialog dialog(frame ? frame->GetWindow() : nullptr);
    dialog.SetValues(timed, minutes);
    // Any result other than 1 counts as declined and gives -1; otherwise the minutes chosen in the
    // dialog are returned.
    if (dialog.ShowModal() != 1)
        return -1;
    return dialog.GetMinutes();
}
