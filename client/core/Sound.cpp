/*
 * Keeps the client's sound on or off in three flags over the shared sound back end. InitSound
 * starts the back end and sets both ready and started. Every operation checks the ready flag
 * first. A start that fails later on the library's thread is noticed when UpdateSound or
 * TakeSoundStartFailure polls the back end: that clears ready and latches a failure until it is
 * taken. CloseSound goes by the started flag, so a library that failed or was marked not ready is
 * still closed.
 */
#include "client/core/Sound.h"

#include "foundation/Config.h"
#include "platform/SoundBackEnd.h"

#include <cstdlib>
#include <utility>

using Zorlin::CConfig;
using Zorlin::CString;

namespace {

// Gate for every sound call; cleared by a failed start, by CloseSound and by MarkSoundNotReady.
bool g_soundReady = false;
// The library was started and not closed: it may have failed since.
bool g_soundStarted = false;
// Latched until TakeSoundStartFailure reads it, so the user hears of one failure once.
bool g_startFailed = false;

// A start that failed on the library's thread turns sound off here.
void NoteFailedStart()
{
    // Checked only while ready, so one failure sets the latch once, and a failure after CloseSound
    // or MarkSoundNotReady is never reported.
    if (g_soundReady && GetSoundBackEnd().HasFailed()) {
        g_soundReady = false;
        g_startFailed = true;
    }
}

} // namespace

bool InitSound()
{
    if (g_soundReady)
        return false;
    CSoundBackEnd& backEnd = GetSoundBackEnd();
    // 44100 is the sample rate; a failure here leaves all three flags as they were.
    if (!backEnd.Init(44100, kSoundChannelCount))
        return false;
    backEnd.SetMasterVolume(CSoundBackEnd::kMaxVolume);
    g_soundReady = true;
    g_soundStarted = true;
    g_startFailed = false;
    return true;
}

void CloseSound()
{
    // Tests started rather than ready, so a library whose start failed later is still closed.
    if (!g_soundStarted)
        return;
    GetSoundBackEnd().Close();
    // Samples and players freed after this must not reach a closed device.
    g_soundReady = false;
    g_soundStarted = false;
}

bool TakeSoundStartFailure()
{
    NoteFailedStart();
    bool failed = g_startFailed;
    g_startFailed = false;
    return failed;
}

void SetSoundWakeCall(std::function<void()> wake)
{
    if (g_soundStarted)
        GetSoundBackEnd().SetWakeCall(std::move(wake));
}

void UpdateSound()
{
    NoteFailedStart();
    if (g_soundReady)
        GetSoundBackEnd().Update();
}

bool IsSoundActive()
{
    return g_soundReady && GetSoundBackEnd().IsActive();
}

void SetChannelVolume(int channel, int volume)
{
    if (g_soundReady)
        GetSoundBackEnd().SetVolume(channel, volume);
}

bool IsSoundReady()
{
    return g_soundReady;
}

void MarkSoundNotReady()
{
    g_soundReady = false;
}

int GetMusicVolume(const CConfig& userSettings)
{
    CString text = userSettings.GetValueOr(".preferences.music.volume", "");
    // Text that is not a number, or a missing key, gives 0.
    return std::atoi(text.GetText());
}

ESoundStart StartSound(const CConfig& userSettings)
{
    // Mute is checked first, so a muted client never starts the library.
    if (CConfig::IsTrue(userSettings.GetValueOr(".preferences.sound.mute", "")))
        return ESoundStart::kMuted;
    if (!InitSound())
        return ESoundStart::kFailed;
    int volume = GetMusicVolume(userSettings);
    SetChannelVolume(kMusicChannel, volume);
    SetChannelVolume(kJingleChannel, volume);
    return ESoundStart::kStarted;
}

int LowestSetBit(unsigned n)
{
    if (n == 0)
        return 0;
    // __builtin_ctz has no defined result for 0, hence the guard; for example 12 (binary 1100)
    // gives 2.
    return __builtin_ctz(n);
}
