/*
 * Converts between Instant's seconds since 1970 and the system clock or QDateTime, which counts
 * whole milliseconds.
 */
#include "Instant.h"

#include <chrono>
#include <cmath>

Instant Instant::now()
{
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    return Instant{duration_cast<duration<double>>(since).count()};
}

Instant Instant::fromDateTime(const QDateTime& dt)
{
    return Instant{static_cast<double>(dt.toMSecsSinceEpoch()) / 1000.0};
}

QDateTime Instant::toDateTime() const
{
    // llround takes the nearest millisecond, so 1.0006 seconds gives 1001 ms rather than the 1000
    // a plain cast would give.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(secondsSince1970 * 1000.0)));
}
