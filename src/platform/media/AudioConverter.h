#pragma once

#include "platform/audio/AudioBuffer.h"

#include <memory>

struct SwrContext;

// Sample-rate, channel and sample-type conversion over libswresample, made once per stream (a
// recording, a recognition session).
// Each source buffer is fed exactly once and every frame the filter can give is taken out at
// once, so the converter holds back no more than its filter's delay (a few milliseconds) however
// long it runs; drain() hands over that rest at the end of a stretch.
class AudioConverter {
public:
    // Nothing when the formats are invalid, a rate is not a whole number, the library refuses
    // them or cannot be opened (not installed).
    static std::unique_ptr<AudioConverter> create(const AudioFormat& input, const AudioFormat& output);
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    const AudioFormat& inputFormat() const { return m_input; }
    const AudioFormat& outputFormat() const { return m_output; }

    // The buffer's share of the output: output/input rate × frames, truncated. The buffer that
    // convert() gives may hold a frame or so more or less (what the filter carried over).
    std::uint32_t outputCapacity(std::uint32_t inputFrames) const;
    // Everything the filter can give once this buffer is in; its frame length may be 0 while a
    // short first input fills the filter. Nothing when the buffer's format is not the input
    // format or conversion fails.
    std::shared_ptr<AudioBuffer> convert(const AudioBuffer& buffer);
    // What the filter still holds, at the end of a stretch (nothing when it holds nothing);
    // afterwards the converter starts afresh, ready for the next stretch.
    std::shared_ptr<AudioBuffer> drain();
    // Frames of output the filter holds back now (its delay), for checks.
    std::int64_t heldBackFrames() const;

private:
    AudioConverter() = default;
    std::shared_ptr<AudioBuffer> run(const std::uint8_t** in, int inFrames, std::uint32_t capacity);

    AudioFormat m_input;
    AudioFormat m_output;
    SwrContext* m_swr = nullptr;
};
