/*
 * Reads and writes the user's settings file and words the messages about it. ReadUserSettings
 * fills the live store at start; a file that is present but does not read whole is moved aside,
 * and the keys it lost are filled from the shipped defaults. SaveUserSettings later merges the
 * live store over a fresh read of the disk file, keeping a backup of an unreadable one first.
 * SaveUserSettingsOrTell wraps that save with a prompt and repeats it only while closing and the
 * user answers yes.
 */
#include "client/core/ExitSaver.h"

#include <cerrno>
#include <cstdio>

#include <wx/defs.h>

#include "client/core/Prompt.h"

#include "foundation/Config.h"
#include "foundation/ConfigText.h"
#include "foundation/DiskFailure.h"
#include "foundation/Drive.h"
#include "foundation/File.h"

using Zorlin::CAutoPointer;
using Zorlin::CConfig;
using Zorlin::CDrive;
using Zorlin::CFile;
using Zorlin::CString;
using Zorlin::CURL;

namespace {

// Copies an unreadable user.cfg to user.cfg.bak before it is written over; when either file cannot
// be opened nothing is copied and nothing is reported.
void KeepBackup(CDrive& drive)
{
    CAutoPointer<CFile> damaged = drive.OpenFile(CURL("/user.cfg"), CFile::kModeRead);
    if (!damaged || damaged->IsNull() || !damaged->IsOpen())
        return;
    CAutoPointer<CFile> out = drive.OpenFile(CURL("/user.cfg.bak"), CFile::kModeWrite | CFile::kModeCreate);
    if (out && !out->IsNull() && out->IsOpen())
        out->CopyFrom(*damaged);
}

bool ReadSettingsFile(CDrive& drive, const char* path, CConfig& out, bool& found)
{
    CAutoPointer<CFile> file = drive.OpenFile(CURL(path), CFile::kModeRead);
    // found tells an absent file (found false) from one that opened but did not read whole (found
    // true, result false).
    found = file && !file->IsNull() && file->IsOpen();
    return found && Zorlin::ReadWhole(out, *file);
}

} // namespace

SUserSettingsRead ReadUserSettings(CDrive& userDrive, CDrive& programDrive, CConfig& settings)
{
    SUserSettingsRead read;
    bool found = false;
    // A file that read whole, or no file at all, leaves read as not damaged; only a present,
    // unreadable file goes on.
    if (ReadSettingsFile(userDrive, "/user.cfg", settings, found) || !found)
        return read;
    read.damaged = true;
    CURL path("/user.cfg");
    userDrive.GetFullPath(path, "");
    CURL kept("/user.cfg.damaged");
    userDrive.GetFullPath(kept, "");
    read.path = path;
    // When the rename fails, keptAs stays empty and DamagedSettingsText says the file could not be
    // kept aside.
    if (std::rename(path.GetText(), kept.GetText()) == 0)
        read.keptAs = kept;
    read.profileLost = settings.GetValueOr(".profile.id", "").IsEmpty();
    if (read.profileLost)
        settings.GetValue(".profile.id") = "calculate";
    // The first value read wins, so the defaults fill only what was lost.
    CConfig defaults;
    bool shipped = false;
    // When the shipped defaults cannot be read, defaults stays empty and nothing is filled.
    ReadSettingsFile(programDrive, "/assets/cfg/defaultuser.cfg", defaults, shipped);
    settings.PushAbsolutePrefix("");
    defaults.ForEachValue([&](const CString& key, const CString& value) {
        if (!settings.KeyExists(key))
            settings.GetValue(key) = value;
    });
    settings.PopPrefix();
    return read;
}

CString DamagedSettingsText(const SUserSettingsRead& read)
{
    CString text = CString("Your settings could not be read whole from\n\n") + read.path + "\n\n";
    if (read.keptAs.IsEmpty())
        text += "The file could not be kept aside.\n\n";
    else
        text += CString("The file was kept as\n\n") + read.keptAs + "\n\n";
    text += "What could be read of it is kept, your statistics too where they could be read; "
            "what was lost starts again from a new player's settings.";
    if (read.profileLost)
        text += "\n\nYour profile was lost: please enter it again.";
    else
        text += "\n\nWould you like to check your profile now?";
    return text;
}

bool SaveUserSettings(CDrive& drive, const CConfig& live)
{
    CConfig merged;
    bool damaged = false;
    {
        CAutoPointer<CFile> file = drive.OpenFile(CURL("/user.cfg"), CFile::kModeRead);
        // A missing file is not damaged; merged then starts empty and gets only the live keys.
        damaged = file && !file->IsNull() && file->IsOpen() && !Zorlin::ReadWhole(merged, *file);
    }
    if (damaged)
        KeepBackup(drive);
    // Merge copies what lies under the source's prefix; the whole store is
    // wanted, whatever prefix its users left set.
    CConfig source(live);
    source.PushAbsolutePrefix("");
    merged.PushAbsolutePrefix("");
    merged.Merge(source);
    return merged.Write(drive, CURL("/user.cfg"), true);
}

CString SettingsNotSavedText(const CString& path, int error, bool closing)
{
    CString text = CString("Your settings could not be saved to\n\n") + path + "\n\n" +
                   Zorlin::DiskFailureSentence(error);
    text += closing ? "\n\nTry again?" : "\n\nYour changes are kept and saved again when Rookwell closes.";
    return text;
}

bool SaveUserSettingsOrTell(CDrive& drive, const CConfig& live, bool closing, wxWindow* parent)
{
    for (;;) {
        if (SaveUserSettings(drive, live))
            return true;
        // Taken at once, before the path lookup and the text building can change errno.
        const int error = errno;
        CURL where;
        drive.GetFullPath(where, "/user.cfg");
        const CString text = SettingsNotSavedText(where, error, closing);
        // Outside closing, one OK message is shown and the live store keeps its changes; while
        // closing, Yes loops to save again and any other answer gives up.
        if (!closing) {
            GetPrompt().ShowMessage(text, "Problem", wxOK | wxICON_ERROR, parent);
            return false;
        }
        if (GetPrompt().ShowMessage(text, "Problem", wxYES_NO | wxICON_ERROR, parent) != wxYES)
            return false;
    }
}
