/*
 * Gives the GUI thread a sound library whose calls return at once: each call becomes an
 * SSoundRequest posted to the CSoundWorker that runs on m_thread, while handles, the channel count
 * and each stream's play state are kept here so nothing waits for an answer. Samples and streams
 * draw handles from the one m_nextHandle. Each PlayStream takes a number from m_plays, and Update
 * drops an end notice whose number no longer matches, so a stream stopped, cut or played again
 * hears nothing from its old play. Init must come first; Close stops the worker, waits a bounded
 * time and forgets every handle.
 */
#include "platform/SoundThread.h"

#include "platform/SoundWorker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <utility>

namespace {

// Fills the fields every request shares; what channel and value mean depends on the kind, e.g.
// kInit carries the channel count in channel and the mix rate in value.
SSoundRequest Request(SSoundRequest::EKind kind, unsigned handle = 0, int channel = 0, int value = 0)
{
    SSoundRequest request;
    request.kind = kind;
    request.handle = handle;
    request.channel = channel;
    request.value = value;
    return request;
}

// A track is looked at here, on the local disk, so a missing one is skipped
// at once; whether it decodes is found on the sound thread.
bool IsReadableFile(const char* path)
{
    // O_NONBLOCK keeps the open itself from waiting, as on a FIFO; the fstat then turns away
    // anything but a regular file, such as a directory.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    bool file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return file;
}

} // namespace

CSoundThread::CSoundThread(std::shared_ptr<CSoundBackEnd> library)
    : m_library(std::move(library)), m_channels(0), m_nextHandle(1), m_plays(0)
{
}

CSoundThread::~CSoundThread()
{
    Close();
}

bool CSoundThread::Init(int mixRate, int channels)
{
    // A second Init while a worker exists fails, and channels <= 0 would leave IsChannel refusing
    // every channel.
    if (m_worker || channels <= 0)
        return false;
    auto worker = std::make_shared<CSoundWorker>(m_library);
    try {
        // The library is one: a thread left holding it is done with it first.
        m_thread = std::thread([worker, left = m_left] {
            if (left)
                left->WaitEnded();
            worker->Run();
        });
    } catch (...) {
        // Nothing has changed yet, so a thread that could not start leaves this object closed.
        return false;
    }
    m_left.reset();
    m_worker = worker;
    m_channels = channels;
    // Only the start is queued; a library that fails to start turns the worker's state to kFailed,
    // which HasFailed reports later.
    m_worker->Post(Request(SSoundRequest::kInit, 0, channels, mixRate));
    return true;
}

void CSoundThread::Close()
{
    if (!m_worker)
        return;
    // SetWakeCall waits for a running wake call, so none runs after this line.
    m_worker->SetWakeCall(nullptr);
    m_worker->Stop();
    if (m_worker->WaitEnded(std::chrono::milliseconds(kCloseWaitMs))) {
        m_thread.join();
    } else {
        // Waiting on the server: the thread and the library it holds stay
        // to the end of the process, which waits for neither.
        m_left = m_worker;
        // Detaching keeps the std::thread destructor from ending the process; m_left keeps the
        // worker for the next Init's thread to wait on.
        m_thread.detach();
    }
    m_worker.reset();
    m_channels = 0;
    // Handles from before Close are unknown from here on and so ignored, and m_nextHandle is not
    // reset, so they are never given out again.
    m_samples.clear();
    m_streams.clear();
}

bool CSoundThread::IsRunning() const
{
    return m_worker && m_worker->GetState() != CSoundWorker::EState::kFailed;
}

bool CSoundThread::IsHeldUp() const
{
    return m_worker && m_worker->IsHeldUp();
}

bool CSoundThread::HasFailed()
{
    return m_worker && m_worker->GetState() == CSoundWorker::EState::kFailed;
}

void CSoundThread::SetWakeCall(std::function<void()> wake)
{
    if (m_worker)
        m_worker->SetWakeCall(std::move(wake));
}

void CSoundThread::Update()
{
    if (!m_worker)
        return;
    for (const CSoundWorker::SEnd& end : m_worker->TakeEnds()) {
        // A callback may open, play or close streams: each is looked up anew.
        auto found = m_streams.find(end.stream);
        // Example: a stream played as play 3 and again as play 4 before the end of 3 arrived; the
        // end {stream, 3} is skipped since play is 4. A channel of -1 covers a stream stopped or
        // cut.
        if (found == m_streams.end() || found->second.channel < 0 || found->second.play != end.play)
            continue;
        found->second.channel = -1;
        if (found->second.callback)
            found->second.callback(end.stream, found->second.user);
        // A callback that called Close reset m_worker; the remaining ends are dropped.
        if (!m_worker)
            return;
    }
}

void CSoundThread::SetMasterVolume(int volume)
{
    if (IsRunning())
        m_worker->Post(Request(SSoundRequest::kMasterVolume, 0, 0, volume));
}

bool CSoundThread::SetVolume(int channel, int volume)
{
    return IsRunning() && IsChannel(channel) && m_worker->Post(Request(SSoundRequest::kVolume, 0, channel, volume));
}

bool CSoundThread::SetPaused(int channel, bool paused)
{
    return IsRunning() && IsChannel(channel) && m_worker->Post(Request(SSoundRequest::kPaused, 0, channel, paused));
}

int CSoundThread::GetOutputRate()
{
    return m_worker ? m_worker->GetRate() : 0;
}

bool CSoundThread::IsActive()
{
    return IsRunning() && m_worker->IsActive();
}

bool CSoundThread::IsDeviceOpen()
{
    return IsRunning() && m_worker->IsDeviceOpen();
}

CSoundBackEnd::SoundHandle CSoundThread::LoadSample(const void* data, size_t size)
{
    // The handle is returned before the sample loads; until the worker records its frames
    // GetSampleLength gives 0 and PlaySample gives -1.
    if (!IsRunning() || !data || size == 0 || size > size_t(INT_MAX))
        return 0;
    SSoundRequest request = Request(SSoundRequest::kLoadSample, m_nextHandle);
    request.data.assign(static_cast<const char*>(data), size);
    if (!m_worker->Post(std::move(request)))
        return 0;
    m_samples.insert(m_nextHandle);
    return m_nextHandle++;
}

void CSoundThread::FreeSample(SoundHandle sample)
{
    if (!m_worker || !m_samples.erase(sample))
        return;
    // Dropping the frame count here makes PlaySample refuse the handle at once, while the free
    // still waits in the queue.
    m_worker->ForgetSample(sample);
    m_worker->Post(Request(SSoundRequest::kFreeSample, sample));
}

unsigned CSoundThread::GetSampleLength(SoundHandle sample)
{
    unsigned frames = 0;
    return m_worker && m_worker->FindFrames(sample, frames) ? frames : 0;
}

int CSoundThread::PlaySample(int channel, SoundHandle sample)
{
    // Held up by the server, a sound would come late or not at all.
    unsigned frames = 0;
    // FindFrames succeeds only after the worker loaded the sample, so one still loading or that
    // failed to load is not played.
    if (!IsRunning() || !IsChannel(channel) || m_worker->IsHeldUp() || !m_worker->FindFrames(sample, frames) ||
        !m_worker->Post(Request(SSoundRequest::kPlaySample, sample, channel)))
        return -1;
    // Done only once the post succeeded; a stream cut here has its later end notice dropped by
    // Update.
    CutChannel(channel);
    return channel;
}

void CSoundThread::CutChannel(int channel)
{
    for (auto& entry : m_streams)
        if (entry.second.channel == channel)
            entry.second.channel = -1;
}

CSoundBackEnd::SoundHandle CSoundThread::OpenStream(const char* path)
{
    // A path the worker already failed to decode is refused here rather than queued again.
    if (!IsRunning() || !path || !*path || !IsReadableFile(path) || m_worker->IsUndecodable(path))
        return 0;
    SSoundRequest request = Request(SSoundRequest::kOpenStream, m_nextHandle);
    request.data = path;
    if (!m_worker->Post(std::move(request)))
        return 0;
    // A default entry: not playing, no callback.
    m_streams[m_nextHandle];
    return m_nextHandle++;
}

bool CSoundThread::SetStreamEndCallback(SoundHandle stream, StreamEndCallback callback, void* user)
{
    auto found = m_streams.find(stream);
    if (found == m_streams.end())
        return false;
    found->second.callback = callback;
    found->second.user = user;
    return true;
}

int CSoundThread::PlayStream(int channel, SoundHandle stream, bool paused)
{
    auto found = m_streams.find(stream);
    if (!IsRunning() || found == m_streams.end() || !IsChannel(channel))
        return -1;
    SSoundRequest request = Request(SSoundRequest::kPlayStream, stream, channel, paused);
    // A failed post just skips a number; numbers only need to differ between plays.
    request.play = ++m_plays;
    if (!m_worker->Post(std::move(request)))
        return -1;
    // Cutting comes before the stream takes the channel, so a stream replayed on its own channel
    // stays marked playing.
    CutChannel(channel);
    found->second.channel = channel;
    found->second.play = m_plays;
    return channel;
}

void CSoundThread::StopStream(SoundHandle stream)
{
    auto found = m_streams.find(stream);
    if (found == m_streams.end() || found->second.channel < 0)
        return;
    found->second.channel = -1;
    // Close empties m_streams, so a stream found here means m_worker is set.
    m_worker->Post(Request(SSoundRequest::kStopStream, stream));
}

void CSoundThread::CloseStream(SoundHandle stream)
{
    if (!m_streams.erase(stream))
        return;
    m_worker->Post(Request(SSoundRequest::kCloseStream, stream));
}
