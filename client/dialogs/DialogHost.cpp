/*
 * Answers GetDialogHost from one installable host pointer, and falls back to a host that does
 * nothing and whose queries answer false or empty while none is installed. SetDialogHost swaps the
 * pointer and returns the old one, so a caller can put it back afterwards. The pointer is not
 * owned: an installed host has to outlive its installation.
 */
#include "client/dialogs/DialogHost.h"

using Zorlin::CString;

namespace {

// Before the application is up: nothing is saved, shown or started.
class CInertDialogHost : public CDialogHost {
public:
    bool SaveUserSettings() override { return false; }
    CString GetUserFolderText() override { return CString(); }
    void ShowHelp(const char*, const char*) override {}
    void RescanActiveGames() override {}
    void RescanPlayedGames() override {}
    void CheckMenuItem(int, bool) override {}
    bool IsBoardEnabled() override { return false; }
    void RefreshFrame() override {}
    bool ApplyBoardSkin(const CString&) override { return false; }
    void SetBoardLinksShown(bool) override {}
    void ReloadVoices() override {}
    void StartUpdateCheck(std::function<void(bool)>) override {}
    void StartLiveContentDownload(std::function<void(bool)>) override {}
};

// Null means no host is installed; GetDialogHost then answers the inert one.
CDialogHost* g_host = nullptr;

} // namespace

CDialogHost& GetDialogHost()
{
    if (g_host)
        return *g_host;
    // Built on the first call that finds no host, and kept for the program's life.
    static CInertDialogHost inert;
    return inert;
}

CDialogHost* SetDialogHost(CDialogHost* host)
{
    // Passing null reinstates the inert fallback; the returned pointer lets a test restore what it
    // replaced.
    CDialogHost* previous = g_host;
    g_host = host;
    return previous;
}
