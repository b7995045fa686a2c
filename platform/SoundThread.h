#pragma once

#include "platform/SoundBackEnd.h"

#include <map>
#include <memory>
#include <set>
#include <thread>

class CSoundWorker;

// The sound library as the GUI thread sees it: every call returns at once,
// and a thread of its own (CSoundWorker) does the work on the library below,
// which may wait on the desktop's sound server for as long as that is stuck.
//
// Handles are given out at once. A sample plays once it has loaded; while
// the thread is held up by the server a sample is not played at all rather
// than late. Streams, volumes and pauses are kept in order and reach the
// library when it answers again. Close waits a bounded time: a thread the
// server still holds is left to the end of the process, together with the
// library it holds; a new start's thread waits for it to end first.
class CSoundThread : public CSoundBackEnd {
public:
    static constexpr int kCloseWaitMs = 500;

    explicit CSoundThread(std::shared_ptr<CSoundBackEnd> library);
    ~CSoundThread() override;

    bool Init(int mixRate, int channels) override;
    void Close() override;
    bool HasFailed() override;
    void SetWakeCall(std::function<void()> wake) override;
    void Update() override;
    void SetMasterVolume(int volume) override;
    bool SetVolume(int channel, int volume) override;
    bool SetPaused(int channel, bool paused) override;
    int GetOutputRate() override;
    bool IsActive() override;
    bool IsDeviceOpen() override;

    SoundHandle LoadSample(const void* data, size_t size) override;
    void FreeSample(SoundHandle sample) override;
    unsigned GetSampleLength(SoundHandle sample) override;
    int PlaySample(int channel, SoundHandle sample) override;

    SoundHandle OpenStream(const char* path) override;
    bool SetStreamEndCallback(SoundHandle stream, StreamEndCallback callback, void* user) override;
    int PlayStream(int channel, SoundHandle stream, bool paused) override;
    void StopStream(SoundHandle stream) override;
    void CloseStream(SoundHandle stream) override;

    // The last Close gave up on a thread the server holds.
    bool WasLeft() const { return m_left != nullptr; }
    // A call into the library has been waiting on the server for a while.
    bool IsHeldUp() const;

private:
    struct SStream {
        StreamEndCallback callback = nullptr;
        void* user = nullptr;
        int channel = -1;  // -1 while not playing
        unsigned play = 0; // the play whose end is awaited
    };

    bool IsRunning() const;
    bool IsChannel(int channel) const { return channel >= 0 && channel < m_channels; }
    // A sound started on the channel cuts the stream playing there.
    void CutChannel(int channel);

    std::shared_ptr<CSoundBackEnd> m_library;
    std::shared_ptr<CSoundWorker> m_worker;
    std::thread m_thread;
    std::shared_ptr<CSoundWorker> m_left;
    int m_channels;
    SoundHandle m_nextHandle;
    unsigned m_plays;
    std::set<SoundHandle> m_samples;
    std::map<SoundHandle, SStream> m_streams;
};
