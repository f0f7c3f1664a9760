/*
 * Builds PCM buffers and reads them back. create sizes zeroed storage for the full capacity, the
 * from helpers fill float planes and set the length, and the accessors locate a channel's samples
 * by layout. Float planes sit back to back, with plane c starting at c × capacity; interleaved and
 * Int16 data are indexed by frame × channels + channel.
 */
#include "AudioBuffer.h"

#include <algorithm>

std::shared_ptr<AudioBuffer> AudioBuffer::create(const AudioFormat& format, std::uint32_t frameCapacity)
{
    if (!format.isValid() || frameCapacity == 0)
        return nullptr;
    auto b = std::shared_ptr<AudioBuffer>(new AudioBuffer());
    b->m_format = format;
    b->m_capacity = frameCapacity;
    // For example, 480 frames of stereo gives 960 samples: two planes of 480, or one interleaved
    // run.
    const std::size_t samples = std::size_t(frameCapacity) * std::size_t(format.channelCount);
    if (format.sampleType == AudioFormat::SampleType::Float32)
        b->m_floats.assign(samples, 0.0f);
    else
        b->m_int16s.assign(samples, 0);
    return b;
}

std::shared_ptr<AudioBuffer> AudioBuffer::fromPlanes(double sampleRate, const std::vector<std::vector<float>>& planes)
{
    if (planes.empty() || planes.front().empty())
        return nullptr;
    // The first plane sets the frame count. Shorter later planes copy only what they hold and
    // leave the rest zero; longer ones are cut.
    const auto frames = static_cast<std::uint32_t>(planes.front().size());
    auto b = create(AudioFormat::standardFloat(sampleRate, int(planes.size())), frames);
    if (!b)
        return nullptr;
    for (int c = 0; c < int(planes.size()); ++c)
        std::copy_n(planes[c].begin(), std::min<std::size_t>(frames, planes[c].size()), b->floatPlane(c));
    b->setFrameLength(frames);
    return b;
}

std::shared_ptr<AudioBuffer> AudioBuffer::fromMono(double sampleRate, std::span<const float> samples)
{
    // Empty input gives a capacity of 0, so create returns nothing.
    auto b = create(AudioFormat::standardFloat(sampleRate, 1), static_cast<std::uint32_t>(samples.size()));
    if (!b)
        return nullptr;
    std::copy(samples.begin(), samples.end(), b->floatPlane(0));
    b->setFrameLength(static_cast<std::uint32_t>(samples.size()));
    return b;
}

void AudioBuffer::setFrameLength(std::uint32_t frames) { m_length = std::min(frames, m_capacity); }

int AudioBuffer::planeCount() const
{
    if (!hasFloatChannelData())
        return 0;
    // Interleaved float data is one plane holding all channels.
    return m_format.interleaved ? 1 : m_format.channelCount;
}

float* AudioBuffer::floatPlane(int index)
{
    if (index < 0 || index >= planeCount())
        return nullptr;
    return m_floats.data() + std::size_t(index) * m_capacity;
}

const float* AudioBuffer::floatPlane(int index) const { return const_cast<AudioBuffer*>(this)->floatPlane(index); }

std::int16_t* AudioBuffer::int16Data() { return m_int16s.empty() ? nullptr : m_int16s.data(); }
const std::int16_t* AudioBuffer::int16Data() const { return m_int16s.empty() ? nullptr : m_int16s.data(); }

std::vector<float> AudioBuffer::channelSamples(int channel) const
{
    std::vector<float> out;
    if (channel < 0 || channel >= m_format.channelCount)
        return out;
    out.resize(m_length);
    const int ch = m_format.channelCount;
    if (hasFloatChannelData()) {
        if (!m_format.interleaved) {
            std::copy_n(floatPlane(channel), m_length, out.begin());
        } else {
            for (std::uint32_t i = 0; i < m_length; ++i)
                out[i] = m_floats[std::size_t(i) * ch + channel];
        }
    } else {
        for (std::uint32_t i = 0; i < m_length; ++i)
            out[i] = float(m_int16s[std::size_t(i) * ch + channel]) / 32768.0f;
    }
    return out;
}

std::shared_ptr<AudioBuffer> AudioBuffer::copy() const
{
    // The copy constructor duplicates the sample vectors, so the new buffer shares no samples with
    // this one.
    auto b = std::shared_ptr<AudioBuffer>(new AudioBuffer(*this));
    return b;
}
