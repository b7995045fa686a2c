// What the dialogs need of the application, answered from the application
// object and the main frame.

#include "client/dialogs/DialogHost.h"

#include <wx/menu.h>

#include "client/core/ChessApp.h"
#include "client/core/ChessFrame.h"
#include "client/view/BoardRenderer.h"
#include "client/view/ChessWindow.h"
#include "client/core/DownloadThread.h"
#include "client/core/UpdateCheckThread.h"
#include "client/view/BrowserPanel.h"

using Zorlin::CString;

namespace {

// Null until the application object exists; the methods below that reach the frame check it and
// then do nothing, or answer false or empty.
CChessFrame* Frame()
{
    CChessApp* app = GetChessApp();
    return app ? app->m_frame : nullptr;
}

// dynamic_cast gives null when there is no frame, no panel, or the panel is another kind of
// window.
CBrowserPanel* Browser()
{
    CChessFrame* frame = Frame();
    return frame ? dynamic_cast<CBrowserPanel*>(frame->GetBrowserPanel()) : nullptr;
}

// Each call looks up the live application object or frame at that moment, so a missing piece gives
// false, empty text or no action rather than a stale answer.
class CApplicationDialogHost : public CDialogHost {
public:
    bool SaveUserSettings() override
    {
        CChessApp* app = GetChessApp();
        return app && app->SaveUserConfig();
    }
    CString GetUserFolderText() override
    {
        CChessApp* app = GetChessApp();
        // Any of the three missing gives the empty text; otherwise, for a user "anna" the URL
        // "/users/anna" is turned into a path by the program drive.
        if (!app || !app->m_userName || !app->m_programDrive)
            return CString();
        return app->m_programDrive->GetDiskPath(Zorlin::CURL(CString("/users/") + *app->m_userName));
    }
    void ShowHelp(const char* topic, const char* anchor) override
    {
        if (CChessApp* app = GetChessApp())
            app->ShowHelp(topic, anchor);
    }
    void RescanActiveGames() override
    {
        if (CBrowserPanel* browser = Browser())
            browser->ListActiveGames();
    }
    void RescanPlayedGames() override
    {
        if (CBrowserPanel* browser = Browser())
            browser->ShowPlayedGames();
    }
    void CheckMenuItem(int id, bool checked) override
    {
        CChessFrame* frame = Frame();
        wxMenuBar* menu = frame ? frame->GetMenuBar() : nullptr;
        // FindItem keeps Check from being called for an id this menu bar does not hold.
        if (menu && menu->FindItem(id))
            menu->Check(id, checked);
    }
    bool IsBoardEnabled() override
    {
        CChessFrame* frame = Frame();
        wxWindow* canvas = frame ? frame->GetBoardCanvas() : nullptr;
        // No frame or no canvas counts as a disabled board.
        return canvas && canvas->IsEnabled();
    }
    void RefreshFrame() override
    {
        if (CChessFrame* frame = Frame())
            frame->Refresh();
    }
    bool ApplyBoardSkin(const CString& pack) override
    {
        CChessFrame* frame = Frame();
        CChessWindow* canvas = frame ? frame->GetChessWindow() : nullptr;
        return canvas && canvas->ApplyBoardSkin(pack);
    }
    void SetBoardLinksShown(bool shown) override
    {
        CChessFrame* frame = Frame();
        CChessWindow* canvas = frame ? frame->GetChessWindow() : nullptr;
        // Both the canvas and its scene must exist; the redraw request makes the changed setting
        // show.
        if (!canvas || !canvas->GetScene())
            return;
        canvas->GetScene()->SetShowLinks(shown);
        canvas->RequestRedraw();
    }
    void ReloadVoices() override
    {
        if (CChessApp* app = GetChessApp())
            app->LoadVoices();
    }
    void StartUpdateCheck(std::function<void(bool)> finished) override
    {
        // The thread is created on the heap and nothing here keeps the pointer after Start;
        // finished is moved into it before it starts.
        CUpdateCheckThread* check = new CUpdateCheckThread(false);
        check->SetFinished(std::move(finished));
        check->Start();
    }
    // The leading :: in the body calls the free function of the same name; without it the call
    // would name this method and recurse.
    void StartLiveContentDownload(std::function<void(bool)> finished) override
    {
        ::StartLiveContentDownload(false, std::move(finished));
    }
};

} // namespace

CDialogHost& GetApplicationDialogHost()
{
    // Function-local static: constructed once on first call, and that construction is thread-safe
    // since C++11.
    static CApplicationDialogHost host;
    return host;
}
