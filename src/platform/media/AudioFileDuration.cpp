#include "AudioFileDuration.h"

#include "platform/lazyload/LazyLibrary.h"
#include "platform/lazyload/LazyLibraryGroups.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <deque>

namespace {
struct Decoding {
    AVFormatContext* in = nullptr;
    AVCodecContext* decoder = nullptr;
    AVFrame* frame = av_frame_alloc();
    std::deque<AVPacket*> tail;
    ~Decoding()
    {
        for (AVPacket* p : tail)
            av_packet_free(&p);
        av_frame_free(&frame);
        avcodec_free_context(&decoder);
        avformat_close_input(&in);
    }
};

// Takes every frame the decoder has ready and adds its samples.
void receiveFrames(Decoding& d, std::int64_t& samples)
{
    while (avcodec_receive_frame(d.decoder, d.frame) == 0) {
        samples += d.frame->nb_samples;
        av_frame_unref(d.frame);
    }
}

// The packets at the end are decoded; those before them only counted. A crash tears at most the
// last fragment, and demuxing an hour takes a fraction of decoding it.
constexpr std::size_t kDecodedTailPackets = 64;  // some 4 s of AAC at 16 kHz
}  // namespace

std::optional<double> decodedAudioSeconds(const QString& path)
{
    // A recording cannot be read without its libraries (not installed): it is left as it is.
    if (!LazyLibraries::unopened(LazyLibraryGroup::audioFiles).empty() ||
        !LazyLibraries::unopened(LazyLibraryGroup::audioConversion).empty())
        return std::nullopt;
    Decoding d;
    if (!d.frame)
        return std::nullopt;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&d.in, name.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    if (avformat_find_stream_info(d.in, nullptr) < 0)
        return std::nullopt;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(d.in, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return std::nullopt;
    d.decoder = avcodec_alloc_context3(codec);
    if (!d.decoder || avcodec_parameters_to_context(d.decoder, d.in->streams[stream]->codecpar) < 0
        || avcodec_open2(d.decoder, codec, nullptr) < 0 || d.decoder->sample_rate <= 0)
        return std::nullopt;
    const AVRational timeBase = d.in->streams[stream]->time_base;
    const AVRational sampleBase{1, d.decoder->sample_rate};

    std::int64_t samples = 0;
    // A torn last fragment ends the reading; what came before it counts.
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        if (!packet)
            return std::nullopt;
        if (av_read_frame(d.in, packet) < 0) {
            av_packet_free(&packet);
            break;
        }
        if (packet->stream_index != stream || (packet->flags & AV_PKT_FLAG_CORRUPT)) {
            av_packet_free(&packet);
            continue;
        }
        d.tail.push_back(packet);
        if (d.tail.size() > kDecodedTailPackets) {
            AVPacket* counted = d.tail.front();
            d.tail.pop_front();
            samples += av_rescale_q(counted->duration, timeBase, sampleBase);
            av_packet_free(&counted);
        }
    }
    for (AVPacket* packet : d.tail) {
        int sent = avcodec_send_packet(d.decoder, packet);
        if (sent == AVERROR(EAGAIN)) {  // full: take its frames, then hand the packet again
            receiveFrames(d, samples);
            sent = avcodec_send_packet(d.decoder, packet);
        }
        if (sent == 0)
            receiveFrames(d, samples);
    }
    avcodec_send_packet(d.decoder, nullptr);
    receiveFrames(d, samples);
    return double(samples) / double(d.decoder->sample_rate);
}
