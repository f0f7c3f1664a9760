#include "AudioConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <vector>

namespace {

AVSampleFormat sampleFormat(const AudioFormat& f)
{
    if (f.sampleType == AudioFormat::SampleType::Int16)
        return AV_SAMPLE_FMT_S16;  // AudioBuffer keeps Int16 interleaved
    return f.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
}

// Data pointers of a buffer in the layout libswresample expects.
std::vector<std::uint8_t*> pointers(AudioBuffer& b)
{
    std::vector<std::uint8_t*> p;
    if (b.hasFloatChannelData()) {
        for (int i = 0; i < b.planeCount(); ++i)
            p.push_back(reinterpret_cast<std::uint8_t*>(b.floatPlane(i)));
    } else {
        p.push_back(reinterpret_cast<std::uint8_t*>(b.int16Data()));
    }
    return p;
}

}  // namespace

std::unique_ptr<AudioConverter> AudioConverter::create(const AudioFormat& input, const AudioFormat& output)
{
    if (!input.isValid() || !output.isValid() || input.channelCount > 64 || output.channelCount > 64)
        return nullptr;
    // libswresample counts whole hertz; a fractional rate would be resampled at the wrong ratio.
    if (input.sampleRate != std::floor(input.sampleRate) || output.sampleRate != std::floor(output.sampleRate))
        return nullptr;
    std::unique_ptr<AudioConverter> c(new AudioConverter());
    c->m_input = input;
    c->m_output = output;
    AVChannelLayout inLayout, outLayout;
    av_channel_layout_default(&inLayout, input.channelCount);
    av_channel_layout_default(&outLayout, output.channelCount);
    const int rc = swr_alloc_set_opts2(&c->m_swr, &outLayout, sampleFormat(output), int(std::lround(output.sampleRate)),
                                       &inLayout, sampleFormat(input), int(std::lround(input.sampleRate)), 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (rc < 0 || !c->m_swr)
        return nullptr;
    if (input.channelCount != output.channelCount) {
        // An explicit matrix: the library's own downmix adds 3 dB and clips loud speech.
        // Each output channel is the mean of the input channels folded onto it (mono takes all).
        const int in = input.channelCount, out = output.channelCount;
        std::vector<double> matrix(std::size_t(in) * out, 0.0);
        for (int o = 0; o < out; ++o) {
            int n = 0;
            for (int i = 0; i < in; ++i)
                if (in < out ? (i == o % in) : (i % out == o))
                    ++n;
            for (int i = 0; i < in; ++i)
                if (in < out ? (i == o % in) : (i % out == o))
                    matrix[std::size_t(o) * in + i] = 1.0 / n;
        }
        if (swr_set_matrix(c->m_swr, matrix.data(), in) < 0)
            return nullptr;
    }
    if (swr_init(c->m_swr) < 0)
        return nullptr;
    return c;
}

AudioConverter::~AudioConverter() { swr_free(&m_swr); }

std::uint32_t AudioConverter::outputCapacity(std::uint32_t inputFrames) const
{
    const double ratio = m_output.sampleRate / m_input.sampleRate;
    return static_cast<std::uint32_t>(std::trunc(ratio * double(inputFrames)));
}

std::shared_ptr<AudioBuffer> AudioConverter::run(const std::uint8_t** in, int inFrames, std::uint32_t capacity)
{
    auto out = AudioBuffer::create(m_output, capacity);
    if (!out)
        return nullptr;
    auto outPtrs = pointers(*out);
    const int n = swr_convert(m_swr, outPtrs.data(), int(capacity), in, inFrames);
    if (n < 0)
        return nullptr;
    out->setFrameLength(std::uint32_t(n));
    return out;
}

std::shared_ptr<AudioBuffer> AudioConverter::convert(const AudioBuffer& buffer)
{
    if (buffer.format() != m_input)
        return nullptr;
    const auto capacity = outputCapacity(buffer.frameLength());
    if (capacity == 0)
        return nullptr;
    auto& source = const_cast<AudioBuffer&>(buffer);  // only read: the pointer list is shared with outputs
    const auto planes = pointers(source);
    std::vector<const std::uint8_t*> inPtrs(planes.begin(), planes.end());
    return run(inPtrs.data(), int(buffer.frameLength()), capacity);
}

std::shared_ptr<AudioBuffer> AudioConverter::drain()
{
    const int pending = swr_get_out_samples(m_swr, 0);
    if (pending <= 0)
        return nullptr;
    return run(nullptr, 0, std::uint32_t(pending));
}
