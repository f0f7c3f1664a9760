/*
 * Sets the wait after each give-up, doubling it each time, and clears it once a request is
 * answered.
 */
#include "ReadBackOff.h"

#include <algorithm>

qint64 ReadBackOff::gaveUp(qint64 nowMs)
{
    qint64 delay = kFirstDelayMs;
    // On the third give-up in a row, 60 s is doubled twice, giving 240 s.
    for (int i = 0; i < m_giveUps && delay < kMaxDelayMs; ++i)
        delay *= 2;
    delay = std::min(delay, kMaxDelayMs);
    ++m_giveUps;
    m_until = nowMs + delay;
    return delay;
}

void ReadBackOff::answered()
{
    m_giveUps = 0;
    m_until.reset();
}
