/*
 * Converts PCM audio between two AudioFormats through one libswresample context. make() checks the
 * formats, builds and initialises the context, and hands it to the converter, which owns it and
 * frees it in its destructor. convert() turns each buffer into the array of plane pointers
 * libswresample expects, feeds it in, and sets the output's frame length to the frames produced.
 */
#include "speech/PcmConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <vector>

namespace {

// Maps a format to libswresample's sample layout, and it must agree with how planesOf() lists the
// planes.
AVSampleFormat sampleFormatOf(const AudioFormat& format)
{
    if (format.sampleType == AudioFormat::SampleType::Int16)
        return AV_SAMPLE_FMT_S16;  // always interleaved in AudioBuffer
    // A mono float buffer has one plane either way, so it is treated as packed FLT. Planar FLTP is
    // used only for non-interleaved float audio with two or more channels.
    return format.interleaved || format.channelCount == 1 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
}

// Plane pointers of a buffer as libswresample wants them.
std::vector<std::uint8_t*> planesOf(AudioBuffer& buffer)
{
    std::vector<std::uint8_t*> planes;
    // Int16 audio gives a single pointer to its interleaved data. Float audio gives one pointer
    // per plane, in plane order.
    if (!buffer.hasFloatChannelData()) {
        planes.push_back(reinterpret_cast<std::uint8_t*>(buffer.int16Data()));
        return planes;
    }
    for (int p = 0; p < buffer.planeCount(); ++p)
        planes.push_back(reinterpret_cast<std::uint8_t*>(buffer.floatPlane(p)));
    return planes;
}

}  // namespace

std::unique_ptr<PcmConverter> PcmConverter::make(const AudioFormat& from, const AudioFormat& to)
{
    // libswresample takes whole-number rates, so a fractional rate such as 44100.5 is refused here
    // rather than truncated by the int casts below.
    if (!from.isValid() || !to.isValid() || from.sampleRate != std::floor(from.sampleRate) ||
        to.sampleRate != std::floor(to.sampleRate))
        return nullptr;
    AVChannelLayout inLayout;
    AVChannelLayout outLayout;
    // The layouts come from the channel count alone. They are released just below, whether or not
    // the allocation succeeded.
    av_channel_layout_default(&inLayout, from.channelCount);
    av_channel_layout_default(&outLayout, to.channelCount);
    SwrContext* context = nullptr;
    const int made = swr_alloc_set_opts2(&context, &outLayout, sampleFormatOf(to), int(to.sampleRate), &inLayout,
                                         sampleFormatOf(from), int(from.sampleRate), 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (made < 0 || !context)
        return nullptr;
    // The default down-mix adds 3 dB and clips loud stereo; keep the mix within full scale.
    av_opt_set_double(context, "rematrix_maxval", 1.0, 0);
    // When initialisation fails, the context is freed here, so nothing is kept and make() gives no
    // converter.
    if (swr_init(context) < 0) {
        swr_free(&context);
        return nullptr;
    }
    return std::unique_ptr<PcmConverter>(new PcmConverter(from, to, context));
}

PcmConverter::PcmConverter(const AudioFormat& from, const AudioFormat& to, SwrContext* context)
    : m_from(from), m_to(to), m_context(context)
{
}

PcmConverter::~PcmConverter() { swr_free(&m_context); }

bool PcmConverter::convert(const AudioBuffer& input, AudioBuffer& output)
{
    if (!(input.format() == m_from) || !(output.format() == m_to))
        return false;
    // The const_cast only satisfies libswresample's non-const pointer array; the input's samples
    // are only read.
    auto inPlanes = planesOf(const_cast<AudioBuffer&>(input));
    auto outPlanes = planesOf(output);
    // The output's capacity limits the frames written. Input that does not fit, along with the
    // resampler's delay, stays in the context and comes out on a later call.
    const int written = swr_convert(m_context, outPlanes.data(), int(output.frameCapacity()),
                                    const_cast<const std::uint8_t**>(inPlanes.data()), int(input.frameLength()));
    if (written < 0)
        return false;
    output.setFrameLength(std::uint32_t(written));
    return true;
}
