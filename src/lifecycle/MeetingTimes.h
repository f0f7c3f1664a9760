#pragma once

#include "platform/foundation/Instant.h"

#include <optional>

// The times a meeting stores, as what happened. Pure functions.
namespace MeetingTimes {

// When a meeting whose recording begins at `began` starts: its planned start, unless the
// recording began before it (a meeting started early from its calendar event); then the moment
// recording began, so that its start is never after its end.
Instant startOnRecording(Instant plannedStart, Instant began);

// When a meeting that started at `start` ends at `now`: now, and never before the start (a
// clock set back meanwhile), so that a stored duration is never negative.
Instant endOnStop(Instant start, Instant now);

}  // namespace MeetingTimes
