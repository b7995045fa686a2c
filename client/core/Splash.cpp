/*
 * Holds a splash's picture and bump map as in-memory copies of drive files and opens them in a
 * window made by a process-wide opener function. Load fills both copies, and Show rewinds them and
 * hands them to the opener together with the light picture and an optional jingle player. m_window
 * is a weak reference, so it becomes null on its own once the window is destroyed. SetWindowOpener
 * must run before Show, because Show does nothing without an opener.
 */
#include "client/core/Splash.h"

#include <wx/window.h>

#include "client/core/MediaHost.h"
#include "client/core/MusicPlayer.h"
#include "client/core/Sound.h"
#include "foundation/AutoPointer.h"
#include "foundation/Config.h"
#include "foundation/DiskDrive.h"
#include "foundation/URL.h"

using Zorlin::CFile;
using Zorlin::CMemFile;
using Zorlin::CString;
using Zorlin::CURL;

wxIMPLEMENT_DYNAMIC_CLASS(CSplash, wxObject);

namespace {

CSplash::WindowOpener& Opener()
{
    // A function-local static, so one opener serves every splash and may be set before any splash
    // exists.
    static CSplash::WindowOpener opener;
    return opener;
}

bool IsMusicEnabled()
{
    IMediaHost* host = GetMediaHost();
    Zorlin::CConfig* settings = host ? host->GetUserSettings() : nullptr;
    return settings && Zorlin::CConfig::IsTrue(settings->GetValueOr(".preferences.music.enable", ""));
}

} // namespace

void CSplash::SetWindowOpener(WindowOpener opener)
{
    Opener() = std::move(opener);
}

CSplash::CSplash() : m_picture(1024), m_bumpMap(1024), m_light(nullptr)
{
    // Both files start empty and open for reading and writing, so IsEmpty holds until Load
    // succeeds.
    m_picture.Open("picture", CFile::kModeRead | CFile::kModeWrite | CFile::kModeCreate);
    m_bumpMap.Open("bump map", CFile::kModeRead | CFile::kModeWrite | CFile::kModeCreate);
}

CSplash::~CSplash()
{
    // An embossed window still open at exit goes with its splash.
    if (wxEvtHandler* window = m_window.get())
        delete window;
}

void CSplash::Close()
{
    wxEvtHandler* handler = m_window.get();
    // A wxWindow is destroyed through Destroy, which defers the deletion to wx. Any other handler
    // is deleted at once.
    if (wxWindow* window = dynamic_cast<wxWindow*>(handler))
        window->Destroy();
    else
        delete handler;
}

bool CSplash::CopyInto(Zorlin::CDrive& drive, const char* path, CMemFile& out)
{
    // Reopening first empties out, so nothing from an earlier load lingers.
    out.Close();
    out.Open(path, CFile::kModeRead | CFile::kModeWrite | CFile::kModeCreate);
    Zorlin::CAutoPointer<CFile> file = drive.OpenFile(CURL(path), CFile::kModeRead);
    bool copied = file.Get() && file->IsOpen() && !file->IsNull() && out.CopyFrom(*file);
    // A partial copy is thrown away by reopening empty, which leaves IsEmpty true for this splash.
    if (!copied) {
        out.Close();
        out.Open(path, CFile::kModeRead | CFile::kModeWrite | CFile::kModeCreate);
    }
    out.Seek(0, CFile::kSeekStart);
    return copied;
}

bool CSplash::Load(Zorlin::CDrive& drive, const char* picture, const char* bumpMap)
{
    // Both copies are tried even when the first fails, so each file always ends up either whole or
    // empty.
    bool pictureCopied = CopyInto(drive, picture, m_picture);
    bool bumpCopied = CopyInto(drive, bumpMap, m_bumpMap);
    return pictureCopied && bumpCopied;
}

CString CSplash::ResolveTrack(const char* musicTrack)
{
    CString track(musicTrack);
    // Empty and absolute names come back unchanged. A relative name also stays relative when there
    // is no host or no program drive.
    if (track.IsEmpty() || track[0] == '/')
        return track;
    IMediaHost* host = GetMediaHost();
    Zorlin::CDiskDrive* drive = host ? host->GetProgramDrive() : nullptr;
    if (!drive)
        return track;
    CURL full("/");
    drive->GetFullPath(full, musicTrack);
    return full;
}

bool CSplash::Show(const char* musicTrack)
{
    if (IsEmpty() || !Opener())
        return false;
    // Stands in when SetLight gave no light picture, so the opener always gets a readable file.
    CMemFile emptyLight(1024);
    emptyLight.Open("light", CFile::kModeRead | CFile::kModeWrite | CFile::kModeCreate);
    CFile& light = m_light ? *m_light : emptyLight;
    m_picture.Seek(0, CFile::kSeekStart);
    m_bumpMap.Seek(0, CFile::kSeekStart);
    light.Seek(0, CFile::kSeekStart);

    CMusicPlayer* jingle = nullptr;
    // A jingle needs a track name and the music preference on. Ownership of the player passes to
    // the opener, whether or not it makes a window.
    if (musicTrack && *musicTrack && IsMusicEnabled()) {
        jingle = new CMusicPlayer();
        jingle->Add(ResolveTrack(musicTrack));
    }
    wxEvtHandler* window = Opener()(m_picture, m_bumpMap, light, jingle);
    if (!window)
        return false;
    m_window = window;
    if (jingle) {
        // GetMediaHost is not null here, because a jingle exists only when IsMusicEnabled found a
        // host.
        if (CMusicPlayer* background = GetMediaHost()->GetMusicPlayer())
            background->Pause();
        jingle->Play(kJingleChannel, false);
    }
    return true;
}
