#pragma once

#include "platform/SoundBackEnd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// One thing the GUI thread asks of the sound library, carried out in order.
// Handles are the GUI side's own; the worker maps them to the library's.
struct SSoundRequest {
    enum EKind {
        kInit,
        kLoadSample,
        kFreeSample,
        kPlaySample,
        kOpenStream,
        kPlayStream,
        kStopStream,
        kCloseStream,
        kMasterVolume,
        kVolume,
        kPaused,
        kClose,
    };

    EKind kind = kClose;
    CSoundBackEnd::SoundHandle handle = 0;
    int channel = 0;
    int value = 0;     // the rate, a volume, or whether to pause
    unsigned play = 0; // a stream's play number, which its end notice carries
    std::string data;  // a sample's bytes, a stream's path
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
};

// The sound library's own thread. It takes the GUI thread's requests in
// order and carries them out on the library, which may wait on the sound
// server for as long as the server is stuck; what the GUI thread needs back
// (lengths of loaded samples, ends of streams, how the start went) waits
// here under one lock that is never held across a call into the library.
//
// Loads and stream openings that failed only because the device would not
// open are tried again once it is open; a sample that waited too long to
// start is dropped, not played late.
class CSoundWorker {
public:
    using SoundHandle = CSoundBackEnd::SoundHandle;
    enum class EState { kStarting, kRunning, kFailed };
    struct SEnd {
        SoundHandle stream;
        unsigned play;
    };

    // A call into the library running this long is waiting on the server.
    static constexpr int kHeldUpMs = 1000;
    // A sample that could not start within this long is no longer wanted.
    static constexpr int kStaleMs = 1000;
    // How often the library is updated while it has sounds going.
    static constexpr int kUpdateMs = 100;
    // Samples asked to play while this many requests wait are refused.
    static constexpr size_t kMostWaiting = 4096;

    explicit CSoundWorker(std::shared_ptr<CSoundBackEnd> library);

    // GUI thread. False when the request was refused: the library failed,
    // the thread ended, or too many wait.
    bool Post(SSoundRequest request);
    // Drops what still waits, also in the batch the thread took, and asks
    // it to close the library and end.
    void Stop();
    // Whether the thread ended within the bound.
    bool WaitEnded(std::chrono::milliseconds bound);
    void WaitEnded();
    std::vector<SEnd> TakeEnds();
    // The sample's length in frames once it has loaded; false before.
    bool FindFrames(SoundHandle sample, unsigned& frames) const;
    void ForgetSample(SoundHandle sample);
    // A stream's path the library could not decode: not worth asking again.
    bool IsUndecodable(const std::string& path) const;
    EState GetState() const;
    int GetRate() const { return m_rate; }
    // Sounds are going, or requests or notices wait.
    bool IsActive() const;
    bool IsDeviceOpen() const { return m_deviceOpen; }
    // A call into the library has been running for kHeldUpMs or more.
    bool IsHeldUp() const;
    void SetWakeCall(std::function<void()> wake);

    // The sound thread's body: returns once the library is closed (or failed to start).
    void Run();

private:
    static void OnStreamEnd(SoundHandle libraryStream, void* user);
    static int64_t NowMs();
    // A sample that can still start in time.
    static bool IsFresh(const SSoundRequest& request);

    void Execute(SSoundRequest& request);
    void Start(const SSoundRequest& request);
    void Load(SSoundRequest& request);
    void Open(SSoundRequest& request);
    void PlayStream(SSoundRequest& request);
    void Forget(SoundHandle handle, bool stream);
    void RetryWhenOpen();
    bool IsRetried(SoundHandle stream) const;
    void Publish();
    void AddEnd(SoundHandle stream, unsigned play);
    void Wake();
    // Runs a call into the library, marking how long it has been running.
    template <class F>
    auto Call(F call) -> decltype(call());

    std::shared_ptr<CSoundBackEnd> m_library;

    mutable std::mutex m_lock;
    std::condition_variable m_wakeUp;
    std::condition_variable m_ended;
    std::deque<SSoundRequest> m_requests;
    bool m_working = false; // a batch taken and not yet published
    bool m_active = false;
    bool m_done = false;
    EState m_state = EState::kStarting;
    std::vector<SEnd> m_ends;
    std::map<SoundHandle, unsigned> m_frames;
    std::set<std::string> m_undecodable;
    std::atomic<int> m_rate{0};
    std::atomic<bool> m_deviceOpen{false};
    std::atomic<int64_t> m_callSince{0};
    std::atomic<bool> m_stopping{false};

    std::mutex m_wakeLock;
    std::function<void()> m_wake;

    // The sound thread's own.
    bool m_news = false;
    bool m_libraryActive = false;
    std::map<SoundHandle, SoundHandle> m_samples;       // ours to the library's
    std::map<SoundHandle, SoundHandle> m_streams;       // ours to the library's
    std::map<SoundHandle, SoundHandle> m_streamOwners;  // the library's to ours
    std::map<SoundHandle, unsigned> m_streamPlays;      // ours to the play now going
    std::set<SoundHandle> m_undecoded;                  // streams that will not open
    std::vector<SSoundRequest> m_retries;
};
