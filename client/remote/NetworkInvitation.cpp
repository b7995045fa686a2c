// The invitation to a hosted game: a small configuration file carrying this
// machine's address, mailed to the opponent or, when mail fails, saved
// where the user chooses so it can be passed on another way.

#include <cerrno>

#include <wx/filedlg.h>

#include "client/core/AppServices.h"
#include "client/core/ChessApp.h"
#include "client/core/Prompt.h"
#include "client/remote/MachineAddresses.h"
#include "client/remote/MailHandOver.h"
#include "client/remote/NetworkDialogs.h"
#include "foundation/Config.h"
#include "foundation/DiskFailure.h"

using Zorlin::CConfig;
using Zorlin::CString;

namespace {

// Asks for a file to write the invitation to; cancelling or choosing an empty path returns without
// a word, and only a failed write is reported.
void OfferToSave(const CConfig& invitation, wxWindow* parent)
{
    CString path;
    if (!GetPrompt().AskFile("Save the invitation to pass it on", CString(), "invite.rwf", "Invitations (*.rwf)|*.rwf",
                             wxFD_SAVE | wxFD_OVERWRITE_PROMPT, parent, path) ||
        path.IsEmpty())
        return;
    if (!invitation.WriteDiskFile(path, true)) {
        // errno is taken at once, since building the message strings and showing a dialog can
        // overwrite it.
        const int error = errno;
        GetPrompt().ShowMessage(CString("The invitation could not be saved.\n\n") + Zorlin::DiskFailureSentence(error),
                                "Mail not sent", wxOK | wxICON_ERROR, parent);
    }
}

} // namespace

// Picks this machine's best address, asks for the recipient, builds the invitation and hands it to
// the mail program with the file attached; each failure along the way reports it and then offers
// to save the file instead.
void SendNetworkInvitation(wxWindow* parent)
{
    const CString address = ClassifyMachineAddresses(ListMachineAddresses()).Best();
    CString to;
    {
        CEmailInvitationDialog dialog(parent, to);
        dialog.ShowModal();
    }
    // An empty recipient, whether left blank or cancelled, sends and saves nothing.
    if (to.IsEmpty())
        return;

    const CString sender = GetAppServices().GetUserSettings().GetValueOr("profile.name", "");
    CConfig invitation;
    invitation.GetValue("type") = "network invite";
    invitation.GetValue("from") = sender;
    invitation.GetValue("ip") = address;

    // Without a mail program, the invitation can still be saved and passed on by hand.
    if (!HasMailProgram()) {
        GetPrompt().ShowMessage("There was a problem opening your mail application", "Mail not sent",
                                wxOK | wxICON_ERROR, parent);
        OfferToSave(invitation, parent);
        return;
    }
    CChessApp* app = GetChessApp();
    // Without the app or its program drive, the file is written to the relative path "invite.rwf".
    const CString path = app && app->m_programDrive ? app->m_programDrive->GetWritablePath(Zorlin::CURL("/invite.rwf"))
                                                    : CString("invite.rwf");
    if (!invitation.WriteDiskFile(path, true)) {
        GetPrompt().ShowMessage("There was a problem sending mail.", "Mail not sent", wxOK | wxICON_ERROR, parent);
        OfferToSave(invitation, parent);
        return;
    }
    SMailToSend mail;
    mail.to = to;
    mail.subject = "Invitation to play Rookwell";
    mail.body = InvitationText(GetAppServices().GetProgramSettings().GetValueOr("text.networkinvite", ""), sender,
                               address);
    mail.attachmentPath = path;
    mail.attachmentName = "invite.rwf";
    mail.notice = "Please Wait. Sending mail...";
    // Input is shut off while the mail program takes it: the host dialog
    // cannot be used (or this command run again) under the send.
    const bool sent = HandMailOver(mail) == EMailHandOver::kSent;
    // Success means only that the mail was handed over, so the message tells the user they may
    // still have to send it.
    if (sent) {
        GetPrompt().ShowMessage("Invitation mail has been placed in your Outbox.\n\nYou may have to click 'send' in "
                                "your mail application.\n\nStart the server and wait for your opponent to join. :)",
                                "Mail Sent", wxOK, parent);
        return;
    }
    GetPrompt().ShowMessage("There was a problem sending mail.", "Mail not sent", wxOK | wxICON_ERROR, parent);
    OfferToSave(invitation, parent);
}
