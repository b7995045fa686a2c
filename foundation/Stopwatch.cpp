/*
 * Keeps a start point on the steady clock and reads elapsed time as now minus that start. The
 * first of nested Pause calls freezes the span in m_atPause, and the last Resume moves the start
 * so counting goes on from there.
 */
#include "foundation/Stopwatch.h"

namespace Zorlin {

double MonotonicSeconds()
{
    return std::chrono::duration<double>(CStopwatch::Clock::now().time_since_epoch()).count();
}

void CStopwatch::Start(long ms)
{
    m_pauses = 0;
    m_atPause = Clock::duration::zero();
    m_start = Clock::now() - std::chrono::milliseconds(ms);
}

void CStopwatch::Pause()
{
    if (m_pauses++ == 0)
        m_atPause = Clock::now() - m_start;
}

void CStopwatch::Resume()
{
    // A Resume without its Pause changes nothing.
    if (m_pauses > 0 && --m_pauses == 0)
        m_start = Clock::now() - m_atPause;
}

long CStopwatch::Time() const
{
    const Clock::duration run = m_pauses > 0 ? m_atPause : Clock::now() - m_start;
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(run).count());
}

} // namespace Zorlin
