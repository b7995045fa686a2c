#pragma once

#include <chrono>

namespace Zorlin {

// Seconds on the monotonic clock, for spans and deadlines: never a date.
double MonotonicSeconds();

// Times a span on the monotonic clock: a step of the wall clock (a time
// correction, a resume from suspend) neither adds nor takes time, and a
// suspend counts none.
class CStopwatch {
public:
    typedef std::chrono::steady_clock Clock;

    // Running from 0.
    CStopwatch() { Start(); }
    // Runs from ms, whatever pauses came before.
    void Start(long ms = 0);
    // Stands still until the matching Resume; nested pairs are fine.
    void Pause();
    void Resume();
    bool IsPaused() const { return m_pauses > 0; }
    // Milliseconds run since the start, pauses left out.
    long Time() const;

private:
    Clock::time_point m_start;
    Clock::duration m_atPause;
    int m_pauses;
};

} // namespace Zorlin
