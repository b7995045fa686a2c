// The sound library's own thread over a library that can be held up at a
// gate, as one held up by a stuck sound server is: the caller's calls all
// return while it is held, and what they asked for arrives in order, or is
// dropped when it would come too late, once it goes on.
#include "client/core/tests/support/FakeSoundBackEnd.h"
#include "platform/SoundThread.h"
#include "platform/SoundWorker.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The fake library behind a gate: while it is shut every call waits, as a
// call into a stuck server does. The device can be shut too: loads and
// stream openings fail then, as they do without an open device.
class CGatedLibrary : public CSoundBackEnd {
public:
    void Shut() { Set(m_open, false); }
    void Open() { Set(m_open, true); }
    void SetDevice(bool open) { Set(m_device, open); }
    // Runs f on the fake once no call is running.
    template <class F>
    auto With(F f) -> decltype(f(std::declval<CFakeSoundBackEnd&>()))
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return f(m_fake);
    }
    int Waiting() { return m_waiting; }
    // Started again before it was closed.
    std::atomic<bool> m_startedTwice{false};

    bool Init(int rate, int channels) override
    {
        return Pass([&] {
            m_startedTwice = m_startedTwice || m_fake.open;
            return m_fake.Init(rate, channels);
        });
    }
    void Close() override { Pass([&] { m_fake.Close(); }); }
    void Update() override { Pass([&] { m_fake.Update(); }); }
    void SetMasterVolume(int volume) override { Pass([&] { m_fake.SetMasterVolume(volume); }); }
    bool SetVolume(int channel, int volume) override { return Pass([&] { return m_fake.SetVolume(channel, volume); }); }
    bool SetPaused(int channel, bool paused) override { return Pass([&] { return m_fake.SetPaused(channel, paused); }); }
    int GetOutputRate() override { return Pass([&] { return m_fake.GetOutputRate(); }); }
    bool IsActive() override { return Pass([&] { return m_fake.IsActive(); }); }
    bool IsDeviceOpen() override { return Pass([&] { return m_device; }); }
    bool EnsureDevice() override { return Pass([&] { return m_device; }); }
    SoundHandle LoadSample(const void* data, size_t size) override
    {
        return Pass([&] { return m_device ? m_fake.LoadSample(data, size) : 0; });
    }
    void FreeSample(SoundHandle sample) override { Pass([&] { m_fake.FreeSample(sample); }); }
    unsigned GetSampleLength(SoundHandle sample) override { return Pass([&] { return m_fake.GetSampleLength(sample); }); }
    int PlaySample(int channel, SoundHandle sample) override
    {
        return Pass([&] { return m_fake.PlaySample(channel, sample); });
    }
    SoundHandle OpenStream(const char* path) override { return Pass([&] { return m_device ? m_fake.OpenStream(path) : 0; }); }
    bool SetStreamEndCallback(SoundHandle stream, StreamEndCallback callback, void* user) override
    {
        return Pass([&] { return m_fake.SetStreamEndCallback(stream, callback, user); });
    }
    int PlayStream(int channel, SoundHandle stream, bool paused) override
    {
        return Pass([&] { return m_fake.PlayStream(channel, stream, paused); });
    }
    void StopStream(SoundHandle stream) override { Pass([&] { m_fake.StopStream(stream); }); }
    void CloseStream(SoundHandle stream) override { Pass([&] { m_fake.CloseStream(stream); }); }

private:
    void Set(bool& flag, bool value)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        flag = value;
        m_changed.notify_all();
    }
    template <class F>
    auto Pass(F call) -> decltype(call())
    {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_waiting;
        m_changed.wait(lock, [this] { return m_open; });
        --m_waiting;
        return call();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = true;
    bool m_device = true;
    std::atomic<int> m_waiting{0};
    CFakeSoundBackEnd m_fake;
};

// Waits for an event of the sound thread; the bound only stops a hung test.
template <class F>
bool Eventually(F done)
{
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct SEnds {
    int count = 0;
    static void OnEnd(unsigned, void* user) { ++static_cast<SEnds*>(user)->count; }
};

class SoundThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_track = "/tmp/sound-thread-" + std::to_string(::getpid()) + ".ogg";
        std::FILE* file = std::fopen(m_track.c_str(), "w");
        ASSERT_TRUE(file);
        std::fputs("a track", file);
        std::fclose(file);
    }
    void TearDown() override
    {
        m_library->Open();
        m_thread.Close();
        std::remove(m_track.c_str());
    }
    // A sample of the given frames, once loaded.
    unsigned Loaded(const char* frames)
    {
        unsigned sample = m_thread.LoadSample(frames, std::strlen(frames));
        EXPECT_NE(sample, 0u);
        EXPECT_TRUE(Eventually([&] { return m_thread.GetSampleLength(sample) > 0; }));
        return sample;
    }
    // Everything asked so far has reached the library: a volume asked last has.
    bool Settled()
    {
        int mark = ++m_marks;
        m_thread.SetVolume(7, mark);
        return Eventually([&] { return m_library->With([&](CFakeSoundBackEnd& f) { return f.volumes[7] == mark; }); });
    }
    // The thread has told of news since wakes stood at seen.
    bool Woken(int seen)
    {
        return Eventually([&] { return m_wakes > seen; });
    }

    std::shared_ptr<CGatedLibrary> m_library = std::make_shared<CGatedLibrary>();
    CSoundThread m_thread{m_library};
    std::string m_track;
    int m_marks = 0;
    std::atomic<int> m_wakes{0};
};

TEST_F(SoundThreadTest, ALibraryHeldUpNeverHoldsTheCallerAndIsLeftAtClose)
{
    m_library->Shut();
    ASSERT_TRUE(m_thread.Init(44100, 8));
    ASSERT_TRUE(Eventually([&] { return m_library->Waiting() == 1; })) << "the start waits at the gate";
    // Everything returns at once: what needs the library is only asked for.
    unsigned sample = m_thread.LoadSample("17640", 5);
    EXPECT_NE(sample, 0u);
    EXPECT_EQ(m_thread.GetSampleLength(sample), 0u) << "not loaded yet";
    EXPECT_EQ(m_thread.PlaySample(0, sample), -1) << "not loaded, so not played";
    unsigned stream = m_thread.OpenStream(m_track.c_str());
    EXPECT_NE(stream, 0u);
    EXPECT_EQ(m_thread.PlayStream(4, stream, false), 4);
    EXPECT_TRUE(m_thread.SetVolume(4, 100));
    EXPECT_TRUE(m_thread.SetPaused(4, true));
    m_thread.Update();
    EXPECT_FALSE(m_thread.HasFailed());
    EXPECT_EQ(m_thread.OpenStream("/nonexistent/track.ogg"), 0u) << "a missing track is refused at once";

    m_library->Open();
    ASSERT_TRUE(Eventually([&] { return m_thread.GetSampleLength(sample) == 17640; }));
    ASSERT_TRUE(Settled());

    // Held up past the bound, a sound is not even asked for: it would come late.
    m_library->Shut();
    m_thread.SetVolume(0, 1);
    ASSERT_TRUE(Eventually([&] { return m_library->Waiting() > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(CSoundWorker::kHeldUpMs + 50));
    EXPECT_EQ(m_thread.PlaySample(0, sample), -1);

    // Close gives up on the held thread; a new start waits, on its own
    // thread, for the left one to close the library.
    m_thread.Close();
    EXPECT_TRUE(m_thread.WasLeft());
    ASSERT_TRUE(m_thread.Init(44100, 8));
    m_library->Open();
    ASSERT_TRUE(Eventually([&] { return m_thread.GetOutputRate() > 0; }));
    EXPECT_FALSE(m_library->m_startedTwice);
    m_library->With([&](CFakeSoundBackEnd& fake) {
        EXPECT_EQ(fake.played.size(), 1u) << "the stream started once the library answered";
        EXPECT_EQ(fake.volumes[4], 100);
        EXPECT_TRUE(fake.paused[4]);
        EXPECT_TRUE(fake.samplePlays.empty());
    });
}

TEST_F(SoundThreadTest, LateSoundsAreDroppedAndOnlyTheLatestPlayOfAStreamEnds)
{
    ASSERT_TRUE(m_thread.Init(44100, 8));
    unsigned sample = Loaded("441");
    unsigned stream = m_thread.OpenStream(m_track.c_str());
    SEnds ends;
    ASSERT_TRUE(m_thread.SetStreamEndCallback(stream, &SEnds::OnEnd, &ends));
    m_thread.SetWakeCall([&] { ++m_wakes; });

    // A sound that waited past its time is not played when the library goes on.
    m_library->Shut();
    EXPECT_EQ(m_thread.PlaySample(0, sample), 0);
    EXPECT_EQ(m_thread.PlayStream(4, stream, false), 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(CSoundWorker::kStaleMs + 50));
    m_library->Open();
    ASSERT_TRUE(Eventually([&] { return m_library->With([](CFakeSoundBackEnd& f) { return f.StreamPlaying(); }); }));
    EXPECT_TRUE(m_library->With([](CFakeSoundBackEnd& f) { return f.samplePlays.empty(); }));

    // Its end told, but the stream stopped and started again before the
    // caller heard of it: that end is of the old play.
    int seen = m_wakes;
    m_library->With([](CFakeSoundBackEnd& f) { return f.FinishChannel(4); });
    ASSERT_TRUE(Woken(seen)) << "the caller is woken for the end";
    m_thread.StopStream(stream);
    EXPECT_EQ(m_thread.PlayStream(4, stream, false), 4);
    m_thread.Update();
    EXPECT_EQ(ends.count, 0);
    ASSERT_TRUE(Settled());
    seen = m_wakes;
    m_library->With([](CFakeSoundBackEnd& f) { return f.FinishChannel(4); });
    ASSERT_TRUE(Woken(seen));
    m_thread.Update();
    EXPECT_EQ(ends.count, 1);

    // A sample on the stream's channel cuts the stream: no end of it comes.
    EXPECT_EQ(m_thread.PlayStream(4, stream, false), 4);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m_thread.PlaySample(4, sample), 4);
    seen = m_wakes;
    m_library->With([](CFakeSoundBackEnd& f) { return f.FinishChannel(4); });
    ASSERT_TRUE(Woken(seen));
    m_thread.Update();
    EXPECT_EQ(ends.count, 1);
}

TEST_F(SoundThreadTest, LoadsWaitForTheDeviceAndUndecodableTracksEndAtOnce)
{
    ASSERT_TRUE(m_thread.Init(44100, 8));
    m_library->SetDevice(false);
    unsigned sample = m_thread.LoadSample("882", 3);
    unsigned stream = m_thread.OpenStream(m_track.c_str());
    EXPECT_EQ(m_thread.PlayStream(4, stream, false), 4);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m_thread.GetSampleLength(sample), 0u);
    m_library->SetDevice(true);
    m_thread.SetVolume(0, 10);
    ASSERT_TRUE(Eventually([&] { return m_thread.GetSampleLength(sample) == 882; })) << "loaded once the device opens";
    ASSERT_TRUE(Eventually([&] { return m_library->With([](CFakeSoundBackEnd& f) { return f.StreamPlaying(); }); }))
        << "the stream waited for its opening and plays";

    // A track the library cannot decode ends at once, and is refused after.
    m_library->With([&](CFakeSoundBackEnd& f) { f.missing.insert(m_track); });
    unsigned bad = m_thread.OpenStream(m_track.c_str());
    SEnds ends;
    m_thread.SetStreamEndCallback(bad, &SEnds::OnEnd, &ends);
    EXPECT_EQ(m_thread.PlayStream(5, bad, false), 5);
    ASSERT_TRUE(Eventually([&] {
        m_thread.Update();
        return ends.count == 1;
    }));
    EXPECT_EQ(m_thread.OpenStream(m_track.c_str()), 0u);
}

TEST_F(SoundThreadTest, AStartThatFailsIsToldLaterAndRefusesEverything)
{
    m_library->With([](CFakeSoundBackEnd& f) { f.initSucceeds = false; });
    m_library->Shut();
    ASSERT_TRUE(m_thread.Init(44100, 8));
    m_thread.SetWakeCall([&] { ++m_wakes; });
    EXPECT_FALSE(m_thread.HasFailed());
    m_library->Open();
    ASSERT_TRUE(Eventually([&] { return m_thread.HasFailed(); }));
    EXPECT_TRUE(Woken(0));
    EXPECT_EQ(m_thread.LoadSample("1", 1), 0u);
    EXPECT_EQ(m_thread.OpenStream(m_track.c_str()), 0u);
    EXPECT_FALSE(m_thread.SetVolume(0, 1));
    m_thread.Close();
    EXPECT_FALSE(m_thread.WasLeft());
}

} // namespace
