/*
 * Plays samples and streamed sounds through SDL_mixer, shutting its output device when all is
 * silent or the device goes, and opening it again when a sound needs it. Init fixes the format
 * every chunk is converted to, and EnsureDevice reopens only in that format. A byte-counting
 * effect on each channel gives a closing device the position to start held sounds from. The
 * mixer's end hook queues (channel, play number) pairs, and Update hands them to stream callbacks,
 * then closes the device for loss or silence, or retries opening it.
 */
#include "platform/SdlSoundBackEnd.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <climits>

namespace {

// The one back end that has the mixer open; the mixer's end hook is a
// plain function, so it finds its queue here.
std::atomic<CSdlSoundBackEnd*> g_openBackEnd{nullptr};

// Keeps a volume within 0 to kMaxVolume; -5 gives 0.
int ClampVolume(int volume)
{
    return volume < 0 ? 0 : volume > CSoundBackEnd::kMaxVolume ? CSoundBackEnd::kMaxVolume : volume;
}

} // namespace

// A frame of 4 bytes fits the 16-bit stereo default until Init reads the real format; handles
// start at 1 because the loaders return 0 on failure.
CSdlSoundBackEnd::CSdlSoundBackEnd()
    : m_open(false), m_deviceOpen(false), m_rate(0), m_format(AUDIO_S16SYS), m_outChannels(2), m_channels(0),
      m_frameBytes(4), m_master(kMaxVolume), m_nextHandle(1), m_silent(false), m_passes(0), m_seenPasses(0)
{
}

CSdlSoundBackEnd::~CSdlSoundBackEnd()
{
    Close();
}

// Init lets the mixer change rate and channel count; a reopen passes 0, so the device must take
// the format the loaded chunks are already in. The pass counter and its clock start fresh for
// IsDeviceLost.
bool CSdlSoundBackEnd::OpenDevice(int allowedChanges)
{
    if (Mix_OpenAudioDevice(m_rate, m_format, m_outChannels, kChunkFrames, nullptr, allowedChanges) != 0)
        return false;
    m_deviceOpen = true;
    m_silent = false;
    // A loss told of an earlier device is no news of this one.
    SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED);
    m_passes = 0;
    m_seenPasses = 0;
    m_lastPass = std::chrono::steady_clock::now();
    Mix_SetPostMix(&CSdlSoundBackEnd::CountPass, &m_passes);
    return true;
}

// Called after each mixed buffer; a count that stops growing is what IsDeviceLost reads as a
// stall.
void CSdlSoundBackEnd::CountPass(void* counter, unsigned char*, int)
{
    ++*static_cast<std::atomic<unsigned>*>(counter);
}

bool CSdlSoundBackEnd::Init(int mixRate, int channels)
{
    // Refuses a second Init while open, and a request for no channels.
    if (m_open || channels <= 0)
        return false;
    // SDL would take SIGINT and SIGTERM for an event queue nobody reads:
    // Ctrl-C in a terminal would do nothing.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    Mix_Init(MIX_INIT_OGG | MIX_INIT_FLAC);
    m_rate = mixRate;
    m_format = AUDIO_S16SYS;
    m_outChannels = 2;
    if (!OpenDevice(SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE)) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // Kept for reopening: the chunks are converted to this format once.
    int rate = 0, outChannels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &outChannels);
    m_rate = rate;
    m_format = format;
    m_outChannels = outChannels;
    // 16-bit stereo gives 2 * 2 = 4 bytes.
    m_frameBytes = outChannels * int(SDL_AUDIO_BITSIZE(format) / 8);
    if (m_frameBytes <= 0)
        m_frameBytes = 4;
    // The count the mixer grants, not the one asked for, sizes every per-channel array below.
    m_channels = Mix_AllocateChannels(channels);
    m_volumes.assign(size_t(m_channels), kMaxVolume);
    // Play numbers and mixed-byte counters are atomic because the mixer's hooks touch them.
    m_plays.reset(new std::atomic<unsigned>[size_t(m_channels)]);
    m_mixed.reset(new std::atomic<unsigned>[size_t(m_channels)]);
    for (int i = 0; i < m_channels; ++i)
        m_plays[size_t(i)] = m_mixed[size_t(i)] = 0;
    m_sounds.clear();
    m_sounds.resize(size_t(m_channels));
    m_master = kMaxVolume;
    m_open = true;
    // Set before the end hook, which finds the back end only through this pointer.
    g_openBackEnd = this;
    Mix_ChannelFinished(&CSdlSoundBackEnd::OnChannelFinished);
    return true;
}

void CSdlSoundBackEnd::Close()
{
    if (!m_open)
        return;
    if (m_deviceOpen) {
        // The hook is set under the mixer's lock, so no end notice runs past here.
        Mix_ChannelFinished(nullptr);
        Mix_HaltChannel(-1);
    }
    // Chunks are freed only after every channel is halted.
    g_openBackEnd = nullptr;
    for (auto& entry : m_samples)
        Mix_FreeChunk(entry.second);
    for (auto& entry : m_streams)
        Mix_FreeChunk(entry.second.chunk);
    m_samples.clear();
    m_streams.clear();
    if (m_deviceOpen)
        Mix_CloseAudio();
    m_deviceOpen = false;
    m_sounds.clear();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_open = false;
    m_rate = 0;
    m_channels = 0;
    m_volumes.clear();
    m_plays.reset();
    m_mixed.reset();
    // Notices still queued are dropped; no stream is left to receive them.
    std::lock_guard<std::mutex> lock(m_finishedLock);
    m_finished.clear();
}

// A paused channel counts as silent, so a sound left paused lets Update shut the device.
bool CSdlSoundBackEnd::IsAudible() const
{
    for (int channel = 0; channel < m_channels; ++channel)
        if (Mix_Playing(channel) && !Mix_Paused(channel))
            return true;
    return false;
}

void CSdlSoundBackEnd::CloseDevice(bool lost)
{
    // Hooks are cleared first, so the halts of closing queue no end notices and count no passes.
    Mix_ChannelFinished(nullptr);
    Mix_SetPostMix(nullptr, nullptr);
    for (int channel = 0; channel < m_channels; ++channel) {
        SChannel& sound = m_sounds[size_t(channel)];
        bool playing = sound.source && Mix_Playing(channel);
        bool paused = playing && Mix_Paused(channel);
        // Music goes on when the device is back; an effect then would come late.
        sound.held = paused || (lost && playing && IsStreamChunk(sound.source));
        sound.resume = sound.held && !paused;
        // The position in the source is where the view started plus the bytes mixed since: started
        // at 1000, 400 more mixed gives 1400.
        if (sound.held)
            sound.heldAt = sound.base + m_mixed[size_t(channel)];
    }
    // Waits for SDL's audio thread, so for a stuck server: on this thread only.
    Mix_CloseAudio();
    m_deviceOpen = false;
    // The views point into chunks the mixer no longer plays.
    for (SChannel& sound : m_sounds)
        sound.rest.reset();
    m_retryAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRetryMs);
}

bool CSdlSoundBackEnd::EnsureDevice()
{
    if (m_deviceOpen)
        return true;
    // Needs Init to have run; with no changes allowed the device takes the chunks' format or stays
    // shut.
    if (!m_open || !OpenDevice(0))
        return false;
    // Volumes set while shut were only stored, and CloseDevice cleared the end hook, so both are
    // set again.
    Mix_AllocateChannels(m_channels);
    for (int channel = 0; channel < m_channels; ++channel)
        ApplyVolume(channel);
    Mix_ChannelFinished(&CSdlSoundBackEnd::OnChannelFinished);
    RestoreHeld();
    return true;
}

void CSdlSoundBackEnd::RestoreHeld()
{
    for (int channel = 0; channel < m_channels; ++channel) {
        SChannel& sound = m_sounds[size_t(channel)];
        if (!sound.held)
            continue;
        sound.held = false;
        // Rounded down to a whole frame: 1030 bytes with 4-byte frames gives 1028.
        unsigned at = sound.heldAt - sound.heldAt % unsigned(m_frameBytes);
        if (at >= sound.source->alen) {
            // It had played to its end as the device went: told as ended.
            std::lock_guard<std::mutex> lock(m_finishedLock);
            m_finished.emplace_back(channel, unsigned(m_plays[size_t(channel)]));
            continue;
        }
        // Started again where it stood, under the same play number, so its
        // stream still hears of its end.
        auto rest = std::make_unique<Mix_Chunk>();
        // The view borrows the source's buffer and lives in rest until the channel is watched
        // anew, forgotten or the device closes.
        rest->allocated = 0;
        rest->abuf = sound.source->abuf + at;
        rest->alen = sound.source->alen - at;
        rest->volume = sound.source->volume;
        // Counting restarts from at, so a second loss still yields a position in the source.
        WatchChannel(channel, sound.source, at);
        // Silent until paused, so a sound meant to stay paused is not heard for a frame;
        // ApplyVolume then restores its level.
        Mix_Volume(channel, 0);
        if (Mix_PlayChannel(channel, rest.get(), 0) >= 0 && !sound.resume)
            Mix_Pause(channel);
        ApplyVolume(channel);
        sound.rest = std::move(rest);
    }
}

bool CSdlSoundBackEnd::IsDeviceLost(std::chrono::steady_clock::time_point now)
{
    bool removed = false;
    SDL_Event events[8];
    int count;
    // Drains all queued device events; a removed capture device is no loss of output.
    while ((count = SDL_PeepEvents(events, 8, SDL_GETEVENT, SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED)) > 0)
        for (int i = 0; i < count; ++i)
            removed = removed || (events[i].type == SDL_AUDIODEVICEREMOVED && !events[i].adevice.iscapture);
    unsigned passes = m_passes;
    if (passes != m_seenPasses) {
        m_seenPasses = passes;
        m_lastPass = now;
    }
    // Lost when an output device was removed or no mix pass ran for kStallMs.
    return removed || now - m_lastPass >= std::chrono::milliseconds(kStallMs);
}

bool CSdlSoundBackEnd::IsStreamChunk(const Mix_Chunk* chunk) const
{
    for (const auto& entry : m_streams)
        if (entry.second.chunk == chunk)
            return true;
    return false;
}

// A held sound meant to play is the one reason Update retries opening the device.
bool CSdlSoundBackEnd::IsWaitingToPlay() const
{
    for (const SChannel& sound : m_sounds)
        if (sound.held && sound.resume)
            return true;
    return false;
}

void CSdlSoundBackEnd::WatchChannel(int channel, Mix_Chunk* source, unsigned base)
{
    // The channel plays nothing now: its old view and counter can go.
    SChannel& sound = m_sounds[size_t(channel)];
    sound.rest.reset();
    sound.source = source;
    sound.base = base;
    // Zeroed with base set, so base plus the counter stays the position in the source.
    m_mixed[size_t(channel)] = 0;
    Mix_UnregisterAllEffects(channel);
    Mix_RegisterEffect(channel, &CSdlSoundBackEnd::CountMixed, nullptr, &m_mixed[size_t(channel)]);
}

void CSdlSoundBackEnd::CountMixed(int, void*, int length, void* counter)
{
    // Adds the bytes this channel mixed in one pass to its position.
    if (length > 0)
        *static_cast<std::atomic<unsigned>*>(counter) += unsigned(length);
}

// Halts each channel playing or holding the chunk and drops its view, so nothing refers to the
// chunk once freed.
void CSdlSoundBackEnd::ForgetChunk(Mix_Chunk* chunk)
{
    for (int channel = 0; channel < m_channels; ++channel) {
        SChannel& sound = m_sounds[size_t(channel)];
        if (sound.source != chunk)
            continue;
        HaltChannel(channel);
        sound.rest.reset();
        sound.source = nullptr;
        sound.held = false;
    }
}

// Whether Update still has work: an open device, a held sound waiting to play, or end notices to
// deliver.
bool CSdlSoundBackEnd::IsActive()
{
    if (!m_open)
        return false;
    if (m_deviceOpen || IsWaitingToPlay())
        return true;
    std::lock_guard<std::mutex> lock(m_finishedLock);
    return !m_finished.empty();
}

void CSdlSoundBackEnd::OnChannelFinished(int channel)
{
    CSdlSoundBackEnd* self = g_openBackEnd;
    if (!self || channel < 0 || channel >= self->m_channels)
        return;
    // A later start bumps this number, so a notice from a halted sound matches no stream.
    unsigned play = self->m_plays[size_t(channel)];
    std::lock_guard<std::mutex> lock(self->m_finishedLock);
    self->m_finished.emplace_back(channel, play);
}

void CSdlSoundBackEnd::Update()
{
    if (!m_open)
        return;
    std::vector<std::pair<int, unsigned>> finished;
    {
        std::lock_guard<std::mutex> lock(m_finishedLock);
        // Swapped out so callbacks run without the lock; notices they cause wait for the next
        // Update.
        finished.swap(m_finished);
    }
    for (const auto& notice : finished) {
        // A callback may open, play or close streams: look each one up anew.
        for (auto& entry : m_streams) {
            SStream& stream = entry.second;
            if (stream.channel != notice.first || stream.play != notice.second)
                continue;
            stream.channel = -1;
            if (stream.callback)
                stream.callback(entry.first, stream.user);
            // One notice ends at most one stream, and a callback may have changed the map under
            // the loop.
            break;
        }
        // A callback may have closed the back end.
        if (!m_open)
            return;
    }
    auto now = std::chrono::steady_clock::now();
    if (!m_deviceOpen) {
        // Reopens only for a held sound waiting to play, at most once per kRetryMs.
        if (IsWaitingToPlay() && now >= m_retryAt && !EnsureDevice())
            m_retryAt = now + std::chrono::milliseconds(kRetryMs);
        return;
    }
    // The first silent Update notes the time and a later one at least kIdleCloseMs on closes the
    // device; any sound between restarts the wait.
    if (IsDeviceLost(now)) {
        CloseDevice(true);
    } else if (IsAudible()) {
        m_silent = false;
    } else if (!m_silent) {
        m_silent = true;
        m_silentSince = now;
    } else if (now - m_silentSince >= std::chrono::milliseconds(kIdleCloseMs)) {
        CloseDevice(false);
    }
}

void CSdlSoundBackEnd::SetMasterVolume(int volume)
{
    if (!m_open)
        return;
    m_master = ClampVolume(volume);
    for (int channel = 0; channel < m_channels; ++channel)
        ApplyVolume(channel);
}

bool CSdlSoundBackEnd::SetVolume(int channel, int volume)
{
    if (!IsChannel(channel))
        return false;
    m_volumes[size_t(channel)] = ClampVolume(volume);
    ApplyVolume(channel);
    return true;
}

void CSdlSoundBackEnd::ApplyVolume(int channel)
{
    if (!m_deviceOpen)
        return;
    // Channel volume times master over kMaxVolume, then onto 0 to MIX_MAX_VOLUME with rounding: a
    // channel at half and master full gives about 64 of 128.
    int volume = m_volumes[size_t(channel)] * m_master / kMaxVolume;
    Mix_Volume(channel, (volume * MIX_MAX_VOLUME + kMaxVolume / 2) / kMaxVolume);
}

bool CSdlSoundBackEnd::SetPaused(int channel, bool paused)
{
    if (!IsChannel(channel))
        return false;
    // With the device shut only a held sound has anything to pause.
    if (!m_deviceOpen) {
        // A sound held while the device is shut goes on when it opens again.
        SChannel& sound = m_sounds[size_t(channel)];
        if (sound.held) {
            sound.resume = !paused;
            if (!paused)
                EnsureDevice();
        }
        return true;
    }
    if (paused)
        Mix_Pause(channel);
    else
        Mix_Resume(channel);
    return true;
}

CSoundBackEnd::SoundHandle CSdlSoundBackEnd::LoadSample(const void* data, size_t size)
{
    // Chunks are converted to the device's format, so it must be open.
    if (!m_open || !data || size == 0 || size > size_t(INT_MAX) || !EnsureDevice())
        return 0;
    // SDL_RWFromConstMem takes an int size, hence the INT_MAX limit.
    SDL_RWops* source = SDL_RWFromConstMem(data, int(size));
    if (!source)
        return 0;
    // The 1 has the loader close the source itself, on failure too.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(source, 1);
    if (!chunk)
        return 0;
    SoundHandle handle = m_nextHandle++;
    m_samples[handle] = chunk;
    return handle;
}

void CSdlSoundBackEnd::FreeSample(SoundHandle sample)
{
    auto found = m_samples.find(sample);
    if (found == m_samples.end())
        return;
    ForgetChunk(found->second);
    Mix_FreeChunk(found->second);
    m_samples.erase(found);
}

unsigned CSdlSoundBackEnd::GetSampleLength(SoundHandle sample)
{
    auto found = m_samples.find(sample);
    // Length in frames: 176400 bytes of 4-byte frames is 44100.
    return found == m_samples.end() ? 0 : unsigned(found->second->alen / unsigned(m_frameBytes));
}

int CSdlSoundBackEnd::PlaySample(int channel, SoundHandle sample)
{
    auto found = m_samples.find(sample);
    if (found == m_samples.end())
        return -1;
    return StartChunk(channel, found->second, false, false);
}

void CSdlSoundBackEnd::HaltChannel(int channel)
{
    // Streams let go of the channel first, so its end notice is claimed by none.
    for (auto& entry : m_streams)
        if (entry.second.channel == channel)
            entry.second.channel = -1;
    if (m_deviceOpen)
        Mix_HaltChannel(channel);
    else if (channel >= 0 && channel < m_channels)
        m_sounds[size_t(channel)].held = false;
}

int CSdlSoundBackEnd::StartChunk(int channel, Mix_Chunk* chunk, bool paused, bool hold)
{
    // -1 asks the mixer for any free channel; a paused start needs a named one.
    if (channel != -1 && !IsChannel(channel))
        return -1;
    if (!m_open || (paused && channel < 0))
        return -1;
    // With no device only a stream on a named channel is kept, as a held sound that starts when
    // the device opens, its play number bumped as for a real start.
    if (!EnsureDevice()) {
        if (!hold || channel < 0)
            return -1;
        HaltChannel(channel);
        ++m_plays[size_t(channel)];
        SChannel& sound = m_sounds[size_t(channel)];
        sound.rest.reset();
        sound.source = chunk;
        sound.base = 0;
        sound.held = true;
        sound.heldAt = 0;
        sound.resume = !paused;
        return channel;
    }
    if (channel >= 0) {
        // Halting first queues the old sound's end under the old play
        // number, which no stream will claim.
        HaltChannel(channel);
        ++m_plays[size_t(channel)];
        WatchChannel(channel, chunk, 0);
    }
    if (paused) {
        // Started silent and paused at once, so not a frame is heard.
        Mix_Volume(channel, 0);
        int used = Mix_PlayChannel(channel, chunk, 0);
        if (used >= 0)
            Mix_Pause(used);
        ApplyVolume(channel);
        return used;
    }
    int used = Mix_PlayChannel(channel, chunk, 0);
    // With -1 the channel is known only once the mixer picks it, so its number and counter are set
    // afterwards.
    if (channel < 0 && used >= 0) {
        ++m_plays[size_t(used)];
        WatchChannel(used, chunk, 0);
    }
    // A start ends the silence that would close the device.
    if (used >= 0)
        m_silent = false;
    return used;
}

CSoundBackEnd::SoundHandle CSdlSoundBackEnd::OpenStream(const char* path)
{
    if (!m_open || !path || !*path || !EnsureDevice())
        return 0;
    Mix_Chunk* chunk = Mix_LoadWAV(path);
    if (!chunk)
        return 0;
    SoundHandle handle = m_nextHandle++;
    m_streams[handle].chunk = chunk;
    return handle;
}

CSdlSoundBackEnd::SStream* CSdlSoundBackEnd::FindStream(SoundHandle stream)
{
    auto found = m_streams.find(stream);
    return found == m_streams.end() ? nullptr : &found->second;
}

bool CSdlSoundBackEnd::SetStreamEndCallback(SoundHandle stream, StreamEndCallback callback, void* user)
{
    SStream* found = FindStream(stream);
    if (!found)
        return false;
    found->callback = callback;
    found->user = user;
    return true;
}

int CSdlSoundBackEnd::PlayStream(int channel, SoundHandle stream, bool paused)
{
    SStream* found = FindStream(stream);
    if (!found || !IsChannel(channel))
        return -1;
    // The old play lets go of its channel first, so its end notice reaches no callback.
    StopStream(stream);
    int used = StartChunk(channel, found->chunk, paused, true);
    if (used < 0)
        return -1;
    found->channel = used;
    // Update matches the end notice of this play by this number.
    found->play = m_plays[size_t(used)];
    return used;
}

void CSdlSoundBackEnd::StopStream(SoundHandle stream)
{
    SStream* found = FindStream(stream);
    if (!found || found->channel < 0)
        return;
    int channel = found->channel;
    found->channel = -1;
    HaltChannel(channel);
}

void CSdlSoundBackEnd::CloseStream(SoundHandle stream)
{
    SStream* found = FindStream(stream);
    if (!found)
        return;
    StopStream(stream);
    // Any channel still playing or holding the chunk lets go before it is freed.
    ForgetChunk(found->chunk);
    Mix_FreeChunk(found->chunk);
    m_streams.erase(stream);
}
