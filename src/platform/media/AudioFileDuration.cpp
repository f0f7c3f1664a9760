#include "AudioFileDuration.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>

namespace {
struct Decoding {
    AVFormatContext* in = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Decoding()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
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
}  // namespace

std::optional<double> decodedAudioSeconds(const QString& path)
{
    Decoding d;
    if (!d.packet || !d.frame)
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

    std::int64_t samples = 0;
    // A torn last fragment ends the reading; what decoded before it counts.
    while (av_read_frame(d.in, d.packet) >= 0) {
        if (d.packet->stream_index == stream) {
            int sent = avcodec_send_packet(d.decoder, d.packet);
            if (sent == AVERROR(EAGAIN)) {  // full: take its frames, then hand the packet again
                receiveFrames(d, samples);
                sent = avcodec_send_packet(d.decoder, d.packet);
            }
            if (sent == 0)
                receiveFrames(d, samples);
        }
        av_packet_unref(d.packet);
    }
    avcodec_send_packet(d.decoder, nullptr);
    receiveFrames(d, samples);
    return double(samples) / double(d.decoder->sample_rate);
}
