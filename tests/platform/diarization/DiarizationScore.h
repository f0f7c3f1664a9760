#pragma once

#include "platform/diarization/DiarizationEngine.h"

#include <vector>

// Scoring diarization against known turns; plain C++, so that the benchmark can use it too.
struct SpeakerTurn {
    int speaker;
    double start;
    double end;
};

struct DerResult {
    double der = 1;
    double missed = 0, falseAlarm = 0, confusion = 0;  // fractions of the reference speech
    int hypothesisSpeakers = 0;
};

// Diarization error rate on a 10 ms grid, without a collar, with the best one-to-one mapping of
// hypothesis speakers to reference speakers. Where reference turns overlap, a frame counts for the
// speaker who started first.
DerResult diarizationErrorRate(const std::vector<SpeakerTurn>& reference, const std::vector<DiarizationSegment>& hypothesis,
                               double duration);
