#pragma once

#include "audio/AudioBuffer.h"

#include <memory>

struct SwrContext;

// Sample-rate, channel and sample-type conversion over libswresample, made once per stream (a
// recording, a recognition session).
// Each source buffer is fed exactly once; what the filter holds back comes out with the next
// buffer, so the converted stream neither repeats nor drops audio.
class AudioConverter {
public:
    // Nothing when the formats are invalid, a rate is not a whole number or the library refuses them.
    static std::unique_ptr<AudioConverter> create(const AudioFormat& input, const AudioFormat& output);
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    const AudioFormat& inputFormat() const { return m_input; }
    const AudioFormat& outputFormat() const { return m_output; }

    // The output capacity for a source buffer: output/input rate × frames, truncated.
    std::uint32_t outputCapacity(std::uint32_t inputFrames) const;
    // Nothing when the buffer's format is not the input format, the capacity is 0 or conversion fails.
    std::shared_ptr<AudioBuffer> convert(const AudioBuffer& buffer);
    // What the filter still holds, at the end of a recording.
    std::shared_ptr<AudioBuffer> drain();

private:
    AudioConverter() = default;
    std::shared_ptr<AudioBuffer> run(const std::uint8_t** in, int inFrames, std::uint32_t capacity);

    AudioFormat m_input;
    AudioFormat m_output;
    SwrContext* m_swr = nullptr;
};
