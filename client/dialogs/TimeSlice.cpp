/*
 * Tells a loop when its time slice is up: Due starts a new slice, and TurnOver stretches the next
 * one after a long turn.
 */
#include "client/dialogs/TimeSlice.h"

#include "foundation/Stopwatch.h"

#include <algorithm>

double CTimeSlice::SteadySeconds()
{
    return Zorlin::MonotonicSeconds();
}

CTimeSlice::CTimeSlice(double seconds, Clock clock)
    : m_seconds(seconds), m_clock(clock ? std::move(clock) : Clock(&SteadySeconds)), m_end(m_clock() + seconds), m_turnStart(m_end)
{
}

bool CTimeSlice::Due()
{
    double now = m_clock();
    if (now < m_end)
        return false;
    m_end = now + m_seconds;
    m_turnStart = now;
    return true;
}

void CTimeSlice::TurnOver()
{
    double now = m_clock();
    // The next slice lasts m_seconds, or kTurnShare of the time since Due last fired if that is
    // longer.
    m_end = now + std::max(m_seconds, (now - m_turnStart) * kTurnShare);
}
