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

// The reference as a live pass sees it after `seconds` of a meeting: the turns up to then, cut
// there.
std::vector<SpeakerTurn> turnsBefore(const std::vector<SpeakerTurn>& reference, double seconds);
// The hypothesis cut in the same way.
std::vector<DiarizationSegment> segmentsBefore(const std::vector<DiarizationSegment>& hypothesis, double seconds);

// How many speakers a diarizer can be asked to find: those with at least `minSeconds` of speech
// (a single "yes" is no speaker to find).
int speakersWithSpeech(const std::vector<SpeakerTurn>& reference, double minSeconds);
