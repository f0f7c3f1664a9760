#include "AudioConverter.h"

#include "platform/lazyload/LazyLibrary.h"
#include "platform/lazyload/LazyLibraryGroups.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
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
    // Nothing reaches libswresample unless it opens: it may not be installed.
    if (!LazyLibraries::unopened(LazyLibraryGroup::audioConversion).empty())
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
    auto out = AudioBuffer::create(m_output, std::max<std::uint32_t>(capacity, 1));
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
    // Room for all the filter can give with this input, what earlier buffers left in it
    // included. A capacity of the buffer's share alone (rate ratio × frames, truncated) would
    // leave the fraction of a frame behind at every buffer: 0.33 frame per 4096 frames at 48 kHz,
    // close to a second after an hour, and growing.
    const int bound = swr_get_out_samples(m_swr, int(buffer.frameLength()));
    if (bound < 0)
        return nullptr;
    const auto capacity = std::uint32_t(bound);
    auto& source = const_cast<AudioBuffer&>(buffer);  // only read: the pointer list is shared with outputs
    const auto planes = pointers(source);
    std::vector<const std::uint8_t*> inPtrs(planes.begin(), planes.end());
    return run(inPtrs.data(), int(buffer.frameLength()), capacity);
}

std::shared_ptr<AudioBuffer> AudioConverter::drain()
{
    // The flush pads the filter's input with silence and gives what it held back; asked in
    // rounds until it gives nothing more.
    std::vector<std::shared_ptr<AudioBuffer>> parts;
    std::uint32_t total = 0;
    for (int round = 0; round < 16; ++round) {
        const auto delay = std::max<std::int64_t>(swr_get_delay(m_swr, std::int64_t(std::lround(m_output.sampleRate))), 0);
        const int bound = std::max(swr_get_out_samples(m_swr, 0), 0);
        auto part = run(nullptr, 0, std::uint32_t(bound + delay + 64));
        if (!part || part->frameLength() == 0)
            break;
        total += part->frameLength();
        parts.push_back(std::move(part));
    }
    // A flushed context takes no more input as a continuation: begin anew (the matrix stays).
    swr_init(m_swr);
    if (total == 0)
        return nullptr;
    if (parts.size() == 1)
        return parts.front();
    auto rest = AudioBuffer::create(m_output, total);
    if (!rest)
        return nullptr;
    const int planes = m_output.sampleType == AudioFormat::SampleType::Int16 || m_output.interleaved ? 1 : m_output.channelCount;
    const std::size_t perFrame = m_output.sampleType == AudioFormat::SampleType::Int16 || m_output.interleaved
                                     ? std::size_t(m_output.channelCount) : 1;
    std::uint32_t at = 0;
    for (const auto& part : parts) {
        for (int p = 0; p < planes; ++p) {
            if (rest->hasFloatChannelData())
                std::copy_n(part->floatPlane(p), part->frameLength() * perFrame, rest->floatPlane(p) + std::size_t(at) * perFrame);
            else
                std::copy_n(part->int16Data(), part->frameLength() * perFrame, rest->int16Data() + std::size_t(at) * perFrame);
        }
        at += part->frameLength();
    }
    rest->setFrameLength(total);
    return rest;
}

std::int64_t AudioConverter::heldBackFrames() const
{
    return swr_get_delay(m_swr, std::int64_t(std::lround(m_output.sampleRate)));
}
