#pragma once

#include <mutex>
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

    // Incremental use during a meeting: the audio arrives in pieces, in order, each sample handed
    // over once; `restart` begins a new recording. Returns the segments of all audio since the
    // restart, exactly as diarize() would over it. This default keeps the audio and calls
    // diarize(); an engine that caches its analysis keeps far less.
    virtual std::vector<DiarizationSegment> diarizeMore(std::span<const std::span<const float>> newAudio, bool restart)
    {
        std::lock_guard lock(m_keptMutex);
        if (restart)
            std::vector<float>().swap(m_kept);
        for (std::span<const float> piece : newAudio)
            m_kept.insert(m_kept.end(), piece.begin(), piece.end());
        return diarize(m_kept);
    }

    // Frees what the engine keeps of the recording (the meeting has ended). Never waits for a
    // pass in progress.
    virtual void release()
    {
        std::unique_lock lock(m_keptMutex, std::try_to_lock);
        if (lock.owns_lock())
            std::vector<float>().swap(m_kept);
    }

private:
    std::mutex m_keptMutex;
    std::vector<float> m_kept;
};
