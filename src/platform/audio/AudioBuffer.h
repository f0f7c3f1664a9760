#pragma once

#include "AudioFormat.h"

#include <QMetaType>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// A PCM buffer with a fixed capacity and a current frame length. Float32 data is held one
// plane per channel when the format is not interleaved; otherwise (and for Int16) one plane
// holds all channels interleaved. Buffers cross threads as std::shared_ptr<const AudioBuffer>.
class AudioBuffer {
public:
    // Nothing when the format is invalid or the capacity is 0.
    static std::shared_ptr<AudioBuffer> create(const AudioFormat& format, std::uint32_t frameCapacity);
    // A buffer of mono or multi-channel float planes, frame length = plane length.
    static std::shared_ptr<AudioBuffer> fromPlanes(double sampleRate, const std::vector<std::vector<float>>& planes);
    static std::shared_ptr<AudioBuffer> fromMono(double sampleRate, std::span<const float> samples);

    const AudioFormat& format() const { return m_format; }
    std::uint32_t frameCapacity() const { return m_capacity; }
    std::uint32_t frameLength() const { return m_length; }
    void setFrameLength(std::uint32_t frames);  // clamped to the capacity

    // Float32 planes: nothing for Int16 data. Non-interleaved: one per channel.
    bool hasFloatChannelData() const { return m_format.sampleType == AudioFormat::SampleType::Float32; }
    int planeCount() const;
    float* floatPlane(int index);
    const float* floatPlane(int index) const;
    std::int16_t* int16Data();
    const std::int16_t* int16Data() const;

    // Samples of one channel for the current length (a copy when interleaved).
    std::vector<float> channelSamples(int channel) const;
    std::shared_ptr<AudioBuffer> copy() const;

private:
    AudioBuffer() = default;

    AudioFormat m_format;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_length = 0;
    std::vector<float> m_floats;         // planes back to back, each m_capacity (× channels when interleaved)
    std::vector<std::int16_t> m_int16s;  // interleaved
};

using AudioBufferPtr = std::shared_ptr<const AudioBuffer>;
Q_DECLARE_METATYPE(AudioBufferPtr)
