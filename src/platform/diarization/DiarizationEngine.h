#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// A speaker-diarization engine as the speaker-diarization service sees it. The real engine is
// ClassicalDiarizer; tests put their own in its place.

// One speaker number, a list of speaker numbers (overlapping speech), or no speaker at all.
// Speaker numbers count from 0.
using DiarizationSpeakers = std::variant<std::monostate, int, std::vector<int>>;

struct DiarizationSegment {
    DiarizationSpeakers speakers;
    float start = 0;  // seconds from the first sample of the array
    float end = 0;
};

// Failures of an engine; what() is the text shown to the user.
class DiarizationEngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DiarizationEngine {
public:
    virtual ~DiarizationEngine() = default;

    // Splits 16 kHz mono samples into speaker segments in time order. May be called from any
    // thread; calls are serialised by the engine. Throws DiarizationEngineError.
    virtual std::vector<DiarizationSegment> diarize(std::span<const float> samples) = 0;
};
