/*
 * Runs the library on a thread of its own. GUI-thread calls (Post, Stop, TakeEnds and the lookups)
 * only take m_lock briefly and never call the library, while Run takes the queued requests in
 * batches and makes every library call through Call, which stamps m_callSince so IsHeldUp can tell
 * a call waiting on the server. What the GUI thread reads (state, frame counts, undecodable paths,
 * end notices, activity) is written under m_lock; the library's handles, retries and play numbers
 * are used on the sound thread only. A load or open that fails while the device is shut waits in
 * m_retries until it opens. After Stop or a failed start, Run closes the library, sets m_done and
 * wakes WaitEnded.
 */
#include "platform/SoundWorker.h"

#include <utility>

using std::chrono::milliseconds;
using std::chrono::steady_clock;

CSoundWorker::CSoundWorker(std::shared_ptr<CSoundBackEnd> library) : m_library(std::move(library))
{
}

// The + 1 keeps a clock reading of 0 from looking like "no call running".
int64_t CSoundWorker::NowMs()
{
    // Never 0, which marks "no call running".
    return std::chrono::duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

template <class F>
auto CSoundWorker::Call(F call) -> decltype(call())
{
    // The destructor clears the stamp however call leaves, by return or by exception.
    struct SMark {
        std::atomic<int64_t>& since;
        ~SMark() { since = 0; }
    } mark{m_callSince};
    m_callSince = NowMs();
    return call();
}

// ------------------------------------------------------------ GUI thread

bool CSoundWorker::Post(SSoundRequest request)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Once ended or failed nothing is queued, so e.g. PlaySample on the GUI thread returns -1.
    if (m_done || m_state == EState::kFailed)
        return false;
    // Only sounds come again and again; everything else is bounded by what
    // the GUI thread holds.
    if (request.kind == SSoundRequest::kPlaySample && m_requests.size() >= kMostWaiting)
        return false;
    m_requests.push_back(std::move(request));
    m_wakeUp.notify_one();
    return true;
}

void CSoundWorker::Stop()
{
    // Run checks m_stopping before each request of a batch it already took, so the rest of that
    // batch is dropped too.
    m_stopping = true;
    std::lock_guard<std::mutex> lock(m_lock);
    m_requests.clear();
    SSoundRequest close;
    close.kind = SSoundRequest::kClose;
    // kClose alone stays queued, which also wakes a Run sleeping without a timeout.
    m_requests.push_back(std::move(close));
    m_wakeUp.notify_one();
}

bool CSoundWorker::WaitEnded(milliseconds bound)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // False when the bound passes first; Close then leaves the thread running.
    return m_ended.wait_for(lock, bound, [this] { return m_done; });
}

void CSoundWorker::WaitEnded()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_ended.wait(lock, [this] { return m_done; });
}

std::vector<CSoundWorker::SEnd> CSoundWorker::TakeEnds()
{
    std::vector<SEnd> ends;
    std::lock_guard<std::mutex> lock(m_lock);
    ends.swap(m_ends);
    return ends;
}

bool CSoundWorker::FindFrames(SoundHandle sample, unsigned& frames) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_frames.find(sample);
    if (found == m_frames.end())
        return false;
    frames = found->second;
    return true;
}

void CSoundWorker::ForgetSample(SoundHandle sample)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_frames.erase(sample);
}

bool CSoundWorker::IsUndecodable(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_undecodable.count(path) != 0;
}

CSoundWorker::EState CSoundWorker::GetState() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_state;
}

bool CSoundWorker::IsActive() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // m_working covers a batch taken but not yet published, so the answer is not false while
    // requests are being worked.
    return m_active || m_working || !m_requests.empty() || !m_ends.empty();
}

bool CSoundWorker::IsHeldUp() const
{
    int64_t since = m_callSince;
    // m_callSince is read once, so a call ending meanwhile cannot make the difference nonsense;
    // e.g. a stamp of 1000 read at 1000 + kHeldUpMs counts as held up.
    return since != 0 && NowMs() - since >= kHeldUpMs;
}

void CSoundWorker::SetWakeCall(std::function<void()> wake)
{
    // Waits only for a wake call running now, which never waits itself.
    std::lock_guard<std::mutex> lock(m_wakeLock);
    m_wake = std::move(wake);
}

// ------------------------------------------------------------ sound thread

void CSoundWorker::Run()
{
    for (;;) {
        std::deque<SSoundRequest> batch;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            auto waiting = [this] { return !m_requests.empty(); };
            // Quiet, the thread sleeps until asked: no wake-ups of its own.
            if (m_libraryActive)
                m_wakeUp.wait_for(lock, milliseconds(kUpdateMs), waiting);
            else
                m_wakeUp.wait(lock, waiting);
            // The whole queue is taken at once, so Post never waits while the library works.
            batch.swap(m_requests);
            m_working = !batch.empty();
        }
        bool closing = false;
        for (SSoundRequest& request : batch) {
            // A failed Init earlier in the same batch sets kFailed, and the rest of the batch is
            // dropped.
            closing = m_stopping || request.kind == SSoundRequest::kClose || GetState() == EState::kFailed;
            if (closing)
                break;
            Execute(request);
        }
        if (closing || GetState() == EState::kFailed)
            break;
        // After the batch, so a load or open that waited is retried as soon as a request in it,
        // e.g. a sound's EnsureDevice, opened the device.
        RetryWhenOpen();
        // The library's Update delivers its end notices, which reach OnStreamEnd on this thread.
        Call([this] { m_library->Update(); });
        Publish();
        Wake();
    }
    Call([this] { m_library->Close(); });
    Wake();
    std::lock_guard<std::mutex> lock(m_lock);
    // Set under m_lock together with the notify, so WaitEnded cannot miss it and Post refuses
    // everything from here on.
    m_done = true;
    m_active = m_working = false;
    m_deviceOpen = false;
    m_ended.notify_all();
}

void CSoundWorker::Execute(SSoundRequest& request)
{
    CSoundBackEnd& library = *m_library;
    auto sample = m_samples.find(request.handle);
    auto stream = m_streams.find(request.handle);
    switch (request.kind) {
    case SSoundRequest::kInit:
        Start(request);
        break;
    case SSoundRequest::kLoadSample:
        Load(request);
        break;
    case SSoundRequest::kFreeSample:
        Forget(request.handle, false);
        break;
    case SSoundRequest::kPlaySample:
        // Opening the device may wait on the server: the sound may be late then.
        if (sample != m_samples.end() && IsFresh(request) && Call([&] { return library.EnsureDevice(); }) &&
            IsFresh(request))
            Call([&] { return library.PlaySample(request.channel, sample->second); });
        break;
    case SSoundRequest::kOpenStream:
        Open(request);
        break;
    case SSoundRequest::kPlayStream:
        PlayStream(request);
        break;
    case SSoundRequest::kStopStream:
        // The play number goes first, so an end the library might report for this stream is not
        // passed on.
        m_streamPlays.erase(request.handle);
        if (stream != m_streams.end())
            Call([&] { library.StopStream(stream->second); });
        break;
    case SSoundRequest::kCloseStream:
        Forget(request.handle, true);
        break;
    case SSoundRequest::kMasterVolume:
        Call([&] { library.SetMasterVolume(request.value); });
        break;
    case SSoundRequest::kVolume:
        Call([&] { return library.SetVolume(request.channel, request.value); });
        break;
    case SSoundRequest::kPaused:
        Call([&] { return library.SetPaused(request.channel, request.value != 0); });
        break;
    case SSoundRequest::kClose:
        break;
    }
}

bool CSoundWorker::IsFresh(const SSoundRequest& request)
{
    return steady_clock::now() - request.at < milliseconds(kStaleMs);
}

void CSoundWorker::Start(const SSoundRequest& request)
{
    // value holds the mix rate and channel the channel count, as Init posted them.
    bool started = Call([&] { return m_library->Init(request.value, request.channel); });
    m_rate = started ? m_library->GetOutputRate() : 0;
    // A failure is news so the wake call prompts the GUI thread to look at HasFailed.
    m_news = m_news || !started;
    std::lock_guard<std::mutex> lock(m_lock);
    m_state = started ? EState::kRunning : EState::kFailed;
}

void CSoundWorker::Load(SSoundRequest& request)
{
    CSoundBackEnd& library = *m_library;
    SoundHandle loaded = Call([&] { return library.LoadSample(request.data.data(), request.data.size()); });
    // With the device open, a failed load means the data will not decode: it is dropped, m_frames
    // gets no entry, and PlaySample keeps refusing the handle.
    if (loaded == 0) {
        // Samples are converted to the device's format, so it must be open.
        if (!library.IsDeviceOpen())
            m_retries.push_back(std::move(request));
        return;
    }
    m_samples[request.handle] = loaded;
    unsigned frames = library.GetSampleLength(loaded);
    std::lock_guard<std::mutex> lock(m_lock);
    m_frames[request.handle] = frames;
}

void CSoundWorker::Open(SSoundRequest& request)
{
    CSoundBackEnd& library = *m_library;
    SoundHandle opened = Call([&] { return library.OpenStream(request.data.c_str()); });
    if (opened == 0) {
        if (!library.IsDeviceOpen()) {
            m_retries.push_back(std::move(request));
            return;
        }
        // Remembered by handle so PlayStream reports it ended at once, and by path so OpenStream
        // on the GUI thread refuses it later.
        m_undecoded.insert(request.handle);
        std::lock_guard<std::mutex> lock(m_lock);
        m_undecodable.insert(request.data);
        return;
    }
    // This worker is the callback's user, so OnStreamEnd can map the library's handle back through
    // m_streamOwners.
    library.SetStreamEndCallback(opened, &CSoundWorker::OnStreamEnd, this);
    m_streams[request.handle] = opened;
    m_streamOwners[opened] = request.handle;
}

void CSoundWorker::PlayStream(SSoundRequest& request)
{
    if (m_undecoded.count(request.handle)) {
        // Told as ended at once, so its player goes on to the next track.
        AddEnd(request.handle, request.play);
        return;
    }
    // Its open still waits for the device; the play queues behind it in m_retries, and
    // RetryWhenOpen runs both in order.
    if (IsRetried(request.handle)) {
        m_retries.push_back(std::move(request));
        return;
    }
    auto stream = m_streams.find(request.handle);
    if (stream == m_streams.end())
        return;
    // Recorded before playing, so OnStreamEnd knows which play ended.
    m_streamPlays[request.handle] = request.play;
    Call([&] { return m_library->PlayStream(request.channel, stream->second, request.value != 0); });
}

bool CSoundWorker::IsRetried(SoundHandle stream) const
{
    for (const SSoundRequest& retry : m_retries)
        if (retry.handle == stream && retry.kind == SSoundRequest::kOpenStream)
            return true;
    return false;
}

void CSoundWorker::Forget(SoundHandle handle, bool stream)
{
    // Walked backwards so erasing does not skip an entry; this drops a waiting load or open and
    // any play queued behind it.
    for (size_t i = m_retries.size(); i-- > 0;)
        if (m_retries[i].handle == handle)
            m_retries.erase(m_retries.begin() + long(i));
    if (!stream) {
        auto found = m_samples.find(handle);
        if (found != m_samples.end())
            Call([&] { m_library->FreeSample(found->second); });
        m_samples.erase(handle);
        return;
    }
    m_undecoded.erase(handle);
    m_streamPlays.erase(handle);
    auto found = m_streams.find(handle);
    if (found == m_streams.end())
        return;
    Call([&] {
        m_library->StopStream(found->second);
        m_library->CloseStream(found->second);
    });
    m_streamOwners.erase(found->second);
    m_streams.erase(found);
}

void CSoundWorker::RetryWhenOpen()
{
    if (m_retries.empty() || !m_library->IsDeviceOpen())
        return;
    // Swapped out first: a request that fails again, the device having shut meanwhile, goes into a
    // fresh m_retries rather than the list being walked.
    std::vector<SSoundRequest> retries;
    retries.swap(m_retries);
    for (SSoundRequest& request : retries)
        Execute(request);
}

void CSoundWorker::OnStreamEnd(SoundHandle libraryStream, void* user)
{
    CSoundWorker* self = static_cast<CSoundWorker*>(user);
    auto owner = self->m_streamOwners.find(libraryStream);
    // No owner: the stream was closed.
    if (owner == self->m_streamOwners.end())
        return;
    auto play = self->m_streamPlays.find(owner->second);
    // No play: the stream was stopped or its end already reported; erasing it reports each play at
    // most once.
    if (play == self->m_streamPlays.end())
        return;
    self->AddEnd(owner->second, play->second);
    self->m_streamPlays.erase(play);
}

void CSoundWorker::AddEnd(SoundHandle stream, unsigned play)
{
    m_news = true;
    std::lock_guard<std::mutex> lock(m_lock);
    m_ends.push_back({stream, play});
}

void CSoundWorker::Publish()
{
    // m_libraryActive decides whether Run sleeps with a timeout or until asked.
    m_libraryActive = m_library->IsActive();
    m_deviceOpen = m_library->IsDeviceOpen();
    std::lock_guard<std::mutex> lock(m_lock);
    m_active = m_libraryActive;
    m_working = false;
}

void CSoundWorker::Wake()
{
    if (!m_news)
        return;
    m_news = false;
    // m_wakeLock is held through the call, so SetWakeCall waits for it to return before replacing
    // or clearing it.
    std::lock_guard<std::mutex> lock(m_wakeLock);
    if (m_wake)
        m_wake();
}
