/*
 * Clamps the stored meeting times with min and max so that a meeting's start never falls after its
 * end.
 */
#include "lifecycle/MeetingTimes.h"

#include <algorithm>

namespace MeetingTimes {

Instant startOnRecording(Instant plannedStart, Instant began)
{
    return std::min(plannedStart, began);
}

Instant endOnStop(Instant start, Instant now)
{
    return std::max(start, now);
}

}  // namespace MeetingTimes
