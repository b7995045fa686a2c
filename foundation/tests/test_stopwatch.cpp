// The stopwatch's start, pauses and resumes on the monotonic clock.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/Stopwatch.h"

using Zorlin::CStopwatch;

namespace {

typedef std::chrono::steady_clock Clock;

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

long MsSince(Clock::time_point since)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count()) + 1;
}

} // namespace

TEST(Stopwatch, RunsFromItsStartAndFromAnOffset)
{
    Clock::time_point before = Clock::now();
    CStopwatch watch;
    Sleep(20);
    long run = watch.Time();
    EXPECT_GE(run, 20);
    EXPECT_LE(run, MsSince(before));

    // A start runs a paused watch again.
    watch.Pause();
    watch.Pause();
    before = Clock::now();
    watch.Start(5000);
    EXPECT_FALSE(watch.IsPaused());
    EXPECT_GE(watch.Time(), 5000);
    EXPECT_LE(watch.Time(), 5000 + MsSince(before));
}

TEST(Stopwatch, NestedPausesHoldItUntilTheLastResume)
{
    CStopwatch watch;
    watch.Start(1000);
    watch.Pause();
    const long held = watch.Time();
    watch.Pause();
    Sleep(30);
    watch.Resume();
    EXPECT_TRUE(watch.IsPaused());
    Sleep(30);
    EXPECT_EQ(watch.Time(), held);

    const Clock::time_point resumed = Clock::now();
    watch.Resume();
    EXPECT_FALSE(watch.IsPaused());
    Sleep(20);
    // It goes on from where it stood: the paused 60 ms are not counted.
    EXPECT_GE(watch.Time(), held + 20);
    EXPECT_LE(watch.Time(), held + MsSince(resumed));

    // A Resume without its Pause changes nothing.
    watch.Resume();
    EXPECT_FALSE(watch.IsPaused());
}
