#pragma once

#include "platform/SoundBackEnd.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct Mix_Chunk;

// The sound library over SDL2_mixer. Every call may wait on the desktop's
// sound server, so it runs on the sound thread only (CSoundThread), which
// makes every SDL and mixer call of the program. Streams are decoded whole
// into mixer chunks, so a jingle can play on one channel while paused music
// waits on another; a channel's end is noticed on the audio thread and
// queued, with the number of the play it ended, for Update to hand to the
// stream.
//
// SDL's audio thread wakes for every buffer even while paused, so once
// nothing has been heard for kIdleCloseMs the device is closed; a paused
// sound is kept with how far it had played. The next sound, a resumed one
// or a load opens it again with the same format, so the loaded chunks stay
// valid and a sound starts from its first frame.
//
// A device whose server died or stopped answering is closed the same way,
// its playing streams kept too: SDL tells of a lost device, or the mixer
// stops being asked for buffers (SDL's PipeWire driver says nothing when
// its server goes). Music that waits to play opens it again every
// kRetryMs; any other sound opens it when it comes.
class CSdlSoundBackEnd : public CSoundBackEnd {
public:
    static constexpr int kIdleCloseMs = 2000;
    // No buffer asked for this long: the server is gone or stuck.
    static constexpr int kStallMs = 1500;
    static constexpr int kRetryMs = 2000;

    CSdlSoundBackEnd();
    ~CSdlSoundBackEnd() override;

    bool Init(int mixRate, int channels) override;
    void Close() override;
    void Update() override;
    void SetMasterVolume(int volume) override;
    bool SetVolume(int channel, int volume) override;
    bool SetPaused(int channel, bool paused) override;
    int GetOutputRate() override { return m_rate; }
    bool IsActive() override;
    bool IsDeviceOpen() override { return m_deviceOpen; }
    // Opens the device again after an idle close; false when it will not open.
    bool EnsureDevice() override;

    SoundHandle LoadSample(const void* data, size_t size) override;
    void FreeSample(SoundHandle sample) override;
    unsigned GetSampleLength(SoundHandle sample) override;
    int PlaySample(int channel, SoundHandle sample) override;

    SoundHandle OpenStream(const char* path) override;
    bool SetStreamEndCallback(SoundHandle stream, StreamEndCallback callback, void* user) override;
    int PlayStream(int channel, SoundHandle stream, bool paused) override;
    void StopStream(SoundHandle stream) override;
    void CloseStream(SoundHandle stream) override;

private:
    static constexpr int kChunkFrames = 1024;

    struct SStream {
        Mix_Chunk* chunk = nullptr;
        StreamEndCallback callback = nullptr;
        void* user = nullptr;
        int channel = -1;    // -1 while not playing
        unsigned play = 0;   // the channel's play number when it started here
    };

    // What a channel last started. After the device was reopened, a paused
    // sound goes on from rest, a view of its chunk's remaining frames.
    struct SChannel {
        Mix_Chunk* source = nullptr;
        std::unique_ptr<Mix_Chunk> rest;
        unsigned base = 0;   // bytes of source before rest
        bool held = false;   // the device is shut with this at heldAt
        bool resume = false; // held playing, not paused: it goes on once open
        unsigned heldAt = 0;
    };

    static void OnChannelFinished(int channel);
    static void CountMixed(int channel, void* stream, int length, void* counter);
    static void CountPass(void* counter, unsigned char* stream, int length);

    bool IsChannel(int channel) const { return m_open && channel >= 0 && channel < m_channels; }
    bool OpenDevice(int allowedChanges);
    // Closes the device keeping paused sounds, and playing ones too when
    // the device is lost rather than idle.
    void CloseDevice(bool lost);
    void RestoreHeld();
    bool IsDeviceLost(std::chrono::steady_clock::time_point now);
    bool IsWaitingToPlay() const;
    bool IsStreamChunk(const Mix_Chunk* chunk) const;
    bool IsAudible() const;
    // Counts the bytes the mixer takes from what starts on the channel next.
    void WatchChannel(int channel, Mix_Chunk* source, unsigned base);
    // Stops every channel still playing from chunk, which is about to go.
    void ForgetChunk(Mix_Chunk* chunk);
    // Cuts whatever plays on the channel without telling its stream.
    void HaltChannel(int channel);
    // Starts the chunk on a channel (or a free one for -1); -1 on failure.
    // With hold, a chunk the shut device cannot start waits for it instead.
    int StartChunk(int channel, Mix_Chunk* chunk, bool paused, bool hold);
    void ApplyVolume(int channel);
    SStream* FindStream(SoundHandle stream);

    bool m_open;
    bool m_deviceOpen;
    int m_rate;
    unsigned short m_format;
    int m_outChannels;
    int m_channels;
    int m_frameBytes;
    int m_master;
    SoundHandle m_nextHandle;
    std::map<SoundHandle, Mix_Chunk*> m_samples;
    std::map<SoundHandle, SStream> m_streams;
    std::vector<int> m_volumes;
    // Read by the audio thread when a channel ends.
    std::unique_ptr<std::atomic<unsigned>[]> m_plays;
    // Bytes mixed since the channel's sound started, counted on the audio thread.
    std::unique_ptr<std::atomic<unsigned>[]> m_mixed;
    std::vector<SChannel> m_sounds;
    std::chrono::steady_clock::time_point m_silentSince;
    bool m_silent;
    // Buffers the mixer filled, counted on the audio thread.
    std::atomic<unsigned> m_passes;
    unsigned m_seenPasses;
    std::chrono::steady_clock::time_point m_lastPass;
    std::chrono::steady_clock::time_point m_retryAt;
    std::mutex m_finishedLock;
    std::vector<std::pair<int, unsigned>> m_finished;
};
