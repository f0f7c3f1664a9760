#pragma once

#include "audio/AudioBuffer.h"
#include "audio/AudioFormat.h"

#include <memory>

struct SwrContext;

// A sample-rate, channel and sample-format converter between two PCM formats (libswresample).
// It keeps the resampler's history between calls, so consecutive buffers of one stream convert
// without seams; a few frames stay inside until the next call.
class PcmConverter {
public:
    // Nothing when either format is invalid or libswresample refuses the pair.
    static std::unique_ptr<PcmConverter> make(const AudioFormat& from, const AudioFormat& to);
    ~PcmConverter();

    const AudioFormat& inputFormat() const { return m_from; }
    const AudioFormat& outputFormat() const { return m_to; }

    // Converts all of `input` (in the input format) into `output` (in the output format), whose
    // frame length becomes the frames written, at most its capacity. False on an error.
    bool convert(const AudioBuffer& input, AudioBuffer& output);

private:
    PcmConverter(const AudioFormat& from, const AudioFormat& to, SwrContext* context);

    AudioFormat m_from;
    AudioFormat m_to;
    SwrContext* m_context = nullptr;
};
