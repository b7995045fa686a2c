/*
 * Helpers every dialog shares: setting the window icon, making Escape press a chosen Cancel button
 * or close the dialog, listing the subfolders of a drive folder, and reading a text file up to a
 * byte cap. Each works on the window or drive it is given and keeps no state of its own.
 */
#include "client/dialogs/DialogSupport.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/icon.h>
#include <wx/toplevel.h>

#include "client/dialogs/Icons.h"
#include "foundation/AtomicFolder.h"
#include "foundation/AutoPointer.h"
#include "foundation/Drive.h"
#include "foundation/File.h"
#include "foundation/URL.h"

using namespace Zorlin;

void SetAppIcon(wxTopLevelWindow* window)
{
    wxIcon icon;
    // SetIcon takes a wxIcon, so the bitmap is copied into one.
    icon.CopyFromBitmap(GetAppIcon(0));
    window->SetIcon(icon);
}

void CancelOnEscape(wxDialog* dialog, int cancelId)
{
    // wxEVT_CHAR_HOOK reaches the dialog before the focused control, so Escape is caught wherever
    // the focus is; other keys, and Escape with a modifier, are skipped on unchanged.
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog, cancelId](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_ESCAPE || event.HasModifiers()) {
            event.Skip();
            return;
        }
        // Looked up at each press, so the button's current state counts; wxDynamicCast gives null
        // when the id names no button.
        wxButton* cancel = cancelId == wxID_NONE ? nullptr : wxDynamicCast(dialog->FindWindow(cancelId), wxButton);
        if (cancel && cancel->IsEnabled() && cancel->IsShown()) {
            // A button event processed by the button's own handler runs the same code as a mouse
            // click on it.
            wxCommandEvent click(wxEVT_BUTTON, cancelId);
            click.SetEventObject(cancel);
            cancel->GetEventHandler()->ProcessEvent(click);
        } else {
            // Close sends a close event, so the dialog's own close handler decides what happens.
            dialog->Close();
        }
    });
}

void ListFolders(CDrive& drive, const char* folder, CArray<CString>& out)
{
    // PopDirectory runs whether or not ChangeDirectory succeeds, so the drive's current folder is
    // always restored.
    drive.PushDirectory();
    if (drive.ChangeDirectory(CURL(folder))) {
        CArray<CString> names;
        drive.ListDirectory(names, false);
        for (int i = 0; i < names.GetCount(); ++i) {
            const CString& name = *names.GetAt(i);
            // An install under way builds its folder beside the old one.
            if (CURL::IsPlainName(name) && !IsFolderSwapName(name) && drive.IsDirectory(CURL(name)))
                out.Add(name);
        }
    }
    drive.PopDirectory();
}

CString ReadTextFile(CDrive& drive, const CString& path, int maxBytes)
{
    CAutoPointer<CFile> file = drive.OpenFile(CURL(path), CFile::kModeRead);
    CString text;
    if (!file || !file->IsOpen())
        return text;
    char block[4096];
    // Reads 4096-byte blocks until the cap is reached, a read fails or returns nothing; the last
    // block can overshoot, e.g. maxBytes 5000 reads 8192 bytes, cut back to 5000 below.
    while (text.GetLength() < maxBytes && file->Read(block, sizeof block) && file->GetLastReadCount() > 0)
        text.Append(block, int(file->GetLastReadCount()));
    if (text.GetLength() > maxBytes)
        text.Truncate(maxBytes);
    return text;
}
