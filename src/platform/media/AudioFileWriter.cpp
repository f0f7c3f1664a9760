/*
 * Writes a recording as AAC in the "ipod" MP4 muxer, in fragments, through a file descriptor it
 * opens itself. open() moves aside a link or an unreadable file under the name, or copies the AAC
 * packets of a readable earlier file into a ".joining" file that then replaces it, so a new
 * stretch continues that audio at its rate and channel count. write() turns each input buffer into
 * the file's float format with an AudioConverter, queues it in an audio FIFO, and encodeFromFifo()
 * cuts encoder-sized frames whose packets sendFrame() shifts past the earlier audio and writes.
 * finish(), which the destructor also calls, drains the converter, FIFO and encoder and writes the
 * trailer.
 */
#include "AudioFileWriter.h"

#include "AudioConverter.h"

#include "platform/foundation/Logging.h"
#include "platform/lazyload/LazyLibraryGroups.h"
#include "platform/lazyload/MissingLibraries.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QString avError(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

// Always returns false, so a failing step can end with `return setError(...)`; a null `error`
// drops the text, which finish() uses to keep the first failure's description.
bool setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The output goes through a descriptor this writer opened itself (no link followed, owner-only),
// handed to the muxer as its I/O.
int writeToFd(void* opaque, uint8_t* data, int size)
{
    // Loops because write() may take fewer bytes than asked; EINTR retries, and any other failure
    // goes back as a negative AVERROR, which libavformat keeps on the I/O context for checkIo() to
    // report.
    const int fd = *static_cast<const int*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        done += int(n);
    }
    return size;
}

int64_t seekFd(void* opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<const int*>(opaque);
    // AVSEEK_SIZE asks for the file's size, answered by fstat without moving the offset;
    // AVSEEK_FORCE is only a flag, stripped so lseek gets a plain SEEK_SET, SEEK_CUR or SEEK_END.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

bool isLink(const QByteArray& path)
{
    // lstat examines the link itself, not its target; a path that does not exist gives false.
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The audio of an earlier stretch: the AAC track of an existing file, open for reading.
struct EarlierFile {
    AVFormatContext* in = nullptr;
    int stream = -1;
    ~EarlierFile() { avformat_close_input(&in); }

    bool open(const QByteArray& path)
    {
        if (avformat_open_input(&in, path.constData(), nullptr, nullptr) < 0)
            return false;
        if (avformat_find_stream_info(in, nullptr) < 0)
            return false;
        stream = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream < 0)
            return false;
        const AVCodecParameters* p = in->streams[stream]->codecpar;
        // Only an AAC track with a rate and channel count is accepted, because its packets are
        // copied unchanged into the new file, whose encoder then takes the same rate and channel
        // count.
        return p->codec_id == AV_CODEC_ID_AAC && p->sample_rate > 0 && p->ch_layout.nb_channels > 0;
    }
};

}  // namespace

std::optional<QString> AudioFileWriter::unavailable()
{
    // Nothing when both library groups open; otherwise the details go to the log and the caller
    // gets a sentence with install advice.
    const auto missing = MissingLibraries::of({LazyLibraryGroup::audioFiles, LazyLibraryGroup::audioConversion});
    if (!missing)
        return std::nullopt;
    qCWarning(lcAudioCapture, "The audio libraries cannot be opened: %s", qUtf8Printable(missing->details()));
    return QStringLiteral("The recording cannot be saved: the audio libraries it needs are not installed. ")
        + missing->installAdvice();
}

std::unique_ptr<AudioFileWriter> AudioFileWriter::create(const QString& path, const AudioFormat& inputFormat, QString* error)
{
    if (const auto why = unavailable()) {
        setError(error, *why);
        return nullptr;
    }
    // The library's own messages (encoder statistics, muxer notes) would go to stderr; errors
    // come back through our descriptions instead.
    static const bool quiet = [] {
        // A function-local static is initialised once, so the log level is set on the first
        // create() only.
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
    std::unique_ptr<AudioFileWriter> w(new AudioFileWriter());
    if (!w->open(path, inputFormat, error)) {
        // Marked finished so the destructor's finish() does not flush an encoder or write a
        // trailer into a muxer that never got its header.
        w->m_finished = true;
        return nullptr;
    }
    return w;
}

bool AudioFileWriter::open(const QString& path, const AudioFormat& inputFormat, QString* error)
{
    if (!inputFormat.isValid())
        return setError(error, QStringLiteral("The audio format %1 cannot be recorded.").arg(inputFormat.description()));
    m_inputFormat = inputFormat;
    // The default file format; when an earlier file is joined it becomes that file's rate and
    // channels, and the converter below bridges any difference from the input.
    m_fileFormat = AudioFormat::standardFloat(inputFormat.sampleRate, inputFormat.channelCount);

    const QByteArray finalPath = QFile::encodeName(path);
    QByteArray writePath = finalPath;
    // A link under the recording's name could lead the audio into a file elsewhere (or create one
    // there): it is moved aside, its target left untouched, and the recording starts afresh.
    if (isLink(finalPath)) {
        const QFileInfo named(path);
        // For "rec.m4a" the link becomes "rec.link-<seconds>.m4a"; std::rename moves the link
        // itself.
        const QString aside = named.path() + u'/' + named.completeBaseName()
                              + QStringLiteral(".link-%1.").arg(QDateTime::currentSecsSinceEpoch()) + named.suffix();
        if (std::rename(finalPath.constData(), QFile::encodeName(aside).constData()) != 0)
            return setError(error, QStringLiteral("“%1” is a link and cannot be moved aside.").arg(path));
    }
    EarlierFile earlier;
    const QFileInfo existing(path);
    // An empty file is not joined; the descriptor opened with O_TRUNC writes over it.
    if (existing.isFile() && existing.size() > 0) {
        if (earlier.open(finalPath)) {
            const AVCodecParameters* p = earlier.in->streams[earlier.stream]->codecpar;
            m_fileFormat = AudioFormat::standardFloat(p->sample_rate, p->ch_layout.nb_channels);
            // Joining goes through a separate name so a failure before the rename below leaves the
            // earlier file as it was.
            writePath = finalPath + ".joining";
        } else {
            // Not ours to read: keep it beside the new file rather than overwrite it.
            const QString aside = path.left(path.size() - existing.suffix().size() - 1)
                                  + QStringLiteral(".unreadable-%1.").arg(QDateTime::currentSecsSinceEpoch()) + existing.suffix();
            if (!QFile::rename(path, aside))
                return setError(error, QStringLiteral("The existing file “%1” cannot be read or moved aside.").arg(path));
            // Closing it here keeps the copy step below from running, so the recording starts a
            // fresh file under the path.
            avformat_close_input(&earlier.in);
        }
    }

    // The muxer is named explicitly because the ".joining" name would not let it be guessed from
    // the file name.
    int rc = avformat_alloc_output_context2(&m_out, nullptr, "ipod", writePath.constData());
    if (rc < 0 || !m_out)
        return setError(error, avError(rc));
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return setError(error, QStringLiteral("No AAC encoder is available."));
    m_encoder = avcodec_alloc_context3(codec);
    m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_encoder->sample_rate = int(m_fileFormat.sampleRate);
    av_channel_layout_default(&m_encoder->ch_layout, m_fileFormat.channelCount);
    // 48 kb/s per channel, at most 144 kb/s: mono 48000, stereo 96000, three or more channels
    // 144000.
    m_encoder->bit_rate = std::min<std::int64_t>(48000 * std::int64_t(m_fileFormat.channelCount), 144000);
    m_encoder->time_base = AVRational{1, m_encoder->sample_rate};
    if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(m_encoder, codec, nullptr);
    if (rc < 0)
        return setError(error, QStringLiteral("The AAC encoder refused %1: %2").arg(m_fileFormat.description(), avError(rc)));

    AVStream* st = avformat_new_stream(m_out, nullptr);
    if (!st)
        return setError(error, QStringLiteral("Out of memory."));
    // Must follow avcodec_open2: only an opened encoder has the codec configuration (global
    // header) the stream needs.
    avcodec_parameters_from_context(st->codecpar, m_encoder);
    st->time_base = m_encoder->time_base;

    if (!openOutput(writePath, writePath != finalPath, error))
        return false;
    // Fragments every half second, each pushed to the disk as soon as it is complete.
    m_out->flush_packets = 1;
    AVDictionary* opts = nullptr;
    // empty_moov puts a sample-free header first, so each fragment written until a crash stays
    // readable; frag_duration is in microseconds, 500000 being the half second above.
    av_dict_set(&opts, "movflags", "+empty_moov+default_base_moof", 0);
    av_dict_set(&opts, "frag_duration", "500000", 0);
    rc = avformat_write_header(m_out, &opts);
    av_dict_free(&opts);
    if (rc < 0 || !checkIo(error)) {
        // A header failure may leave the I/O error as the description; only the joining file is
        // removed.
        if (rc < 0)
            setError(error, avError(rc));
        // Only our own temporary file goes; the path itself may name anything (even a device).
        if (writePath != finalPath)
            std::remove(writePath.constData());
        return false;
    }

    m_packet = av_packet_alloc();
    if (earlier.in) {
        // Copy the earlier stretches packet by packet; their encoding is kept as it was.
        AVStream* inStream = earlier.in->streams[earlier.stream];
        while (av_read_frame(earlier.in, m_packet) >= 0) {
            if (m_packet->stream_index == earlier.stream) {
                // The muxer may have changed the stream's time base while writing the header, so
                // timestamps are rescaled to it rather than assumed equal.
                av_packet_rescale_ts(m_packet, inStream->time_base, st->time_base);
                m_packet->stream_index = 0;
                // The input file's byte position means nothing in the output.
                m_packet->pos = -1;
                if (m_packet->pts != AV_NOPTS_VALUE)
                    m_earlierEnd = std::max(m_earlierEnd, av_rescale_q(m_packet->pts + m_packet->duration, st->time_base, m_encoder->time_base));
                rc = av_write_frame(m_out, m_packet);
                if (rc < 0) {
                    av_packet_unref(m_packet);
                    std::remove(writePath.constData());
                    return setError(error, avError(rc));
                }
            }
            av_packet_unref(m_packet);
        }
        if (!checkIo(error)) {
            std::remove(writePath.constData());
            return false;
        }
        // Only now does the joined file take the name: until here the earlier file is untouched.
        if (std::rename(writePath.constData(), finalPath.constData()) != 0) {
            std::remove(writePath.constData());
            return setError(error, QStringLiteral("The file “%1” cannot be replaced.").arg(path));
        }
        m_earlierSeconds = double(m_earlierEnd) / m_fileFormat.sampleRate;
    }

    if (m_inputFormat != m_fileFormat) {
        m_converter = AudioConverter::create(m_inputFormat, m_fileFormat);
        if (!m_converter)
            return setError(error, QStringLiteral("Cannot convert %1 to %2.").arg(m_inputFormat.description(), m_fileFormat.description()));
    }
    // 4096 samples per channel to start; av_audio_fifo_write grows it as needed. The expression is
    // true with a FIFO, else setError's false.
    m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_fileFormat.channelCount, 4096);
    return m_fifo != nullptr || setError(error, QStringLiteral("Out of memory."));
}

AudioFileWriter::~AudioFileWriter()
{
    // finish() runs first because it still needs the FIFO, packet, encoder and output;
    // closeOutput() then only closes what finish() left open.
    finish();
    if (m_fifo)
        av_audio_fifo_free(m_fifo);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_encoder);
    closeOutput();
    if (m_out)
        avformat_free_context(m_out);
}

bool AudioFileWriter::openOutput(const QByteArray& path, bool temporary, QString* error)
{
    const QString shown = QFile::decodeName(path);
    // O_NOFOLLOW makes a link as the last path component fail with ELOOP, reported below;
    // O_CLOEXEC keeps the descriptor from child processes.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (temporary) {
        // Our own temporary name: whatever is there (a link included, never its target) goes.
        ::unlink(path.constData());
        // After the unlink, O_EXCL fails instead of reusing anything that reappears under the
        // name.
        flags |= O_EXCL;
    } else {
        flags |= O_TRUNC;
    }
    m_fd = ::open(path.constData(), flags, S_IRUSR | S_IWUSR);
    if (m_fd < 0) {
        if (errno == ELOOP)
            return setError(error, QStringLiteral("“%1” is a link; the recording is not written through it.").arg(shown));
        return setError(error, QStringLiteral("The file “%1” cannot be created: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct stat st {};
    // On this failure m_fd stays open; closeOutput() in the destructor closes it.
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return setError(error, QStringLiteral("“%1” is not a regular file.").arg(shown));
    // Non-blocking only so that opening a pipe planted under the name cannot hang.
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    // The mode given to open applies only to a newly created file, so an existing one is narrowed
    // to owner read and write here.
    if ((st.st_mode & 07777) != (S_IRUSR | S_IWUSR))
        ::fchmod(m_fd, S_IRUSR | S_IWUSR);

    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    // The opaque pointer is the address of m_fd, read by both callbacks on each call; the 1 makes
    // the context writable.
    m_out->pb = buffer ? avio_alloc_context(buffer, kBufferSize, 1, &m_fd, nullptr, writeToFd, seekFd) : nullptr;
    if (!m_out->pb) {
        av_free(buffer);
        return setError(error, QStringLiteral("Out of memory."));
    }
    // Tells libavformat the I/O context belongs to the caller, which closeOutput() frees.
    m_out->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

void AudioFileWriter::closeOutput()
{
    if (m_out && m_out->pb) {
        avio_flush(m_out->pb);
        // Freed through pb->buffer rather than the first allocation, since the I/O context may
        // have replaced its buffer; avio_context_free does not free it.
        av_freep(&m_out->pb->buffer);
        avio_context_free(&m_out->pb);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool AudioFileWriter::checkIo(QString* error)
{
    // The I/O context keeps its error, so a failed write is reported at the next check.
    if (m_out && m_out->pb && m_out->pb->error < 0)
        return setError(error, avError(m_out->pb->error));
    return true;
}

bool AudioFileWriter::write(const AudioBuffer& buffer, QString* error)
{
    if (m_finished)
        return setError(error, QStringLiteral("The file is already finished."));
    if (buffer.format() != m_inputFormat)
        return setError(error, QStringLiteral("The buffer's format %1 does not match the file.").arg(buffer.format().description()));
    std::shared_ptr<AudioBuffer> converted;
    const AudioBuffer* planar = &buffer;
    if (m_converter) {
        converted = m_converter->convert(buffer);
        if (!converted)
            return true;  // too short to give a frame at the file's rate; the converter keeps it
        planar = converted.get();
    }
    // A converter still filling its filter gives an empty buffer; there is nothing to queue yet.
    if (planar->frameLength() == 0)
        return true;
    std::vector<void*> planes;
    // One pointer per channel plane, the planar layout the FLTP FIFO expects.
    for (int c = 0; c < m_fileFormat.channelCount; ++c)
        planes.push_back(const_cast<float*>(planar->floatPlane(c)));
    // av_audio_fifo_write reports fewer samples when it cannot grow.
    if (av_audio_fifo_write(m_fifo, planes.data(), int(planar->frameLength())) < int(planar->frameLength()))
        return setError(error, QStringLiteral("Out of memory."));
    return encodeFromFifo(false, error);
}

bool AudioFileWriter::encodeFromFifo(bool flushAll, QString* error)
{
    // With 2500 samples queued and a frame size of 1024, two frames go now and 452 wait; flushAll,
    // passed only by finish(), sends those 452 as a last short frame.
    const int frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
    while (av_audio_fifo_size(m_fifo) >= frameSize || (flushAll && av_audio_fifo_size(m_fifo) > 0)) {
        AVFrame* frame = av_frame_alloc();
        frame->nb_samples = std::min(frameSize, av_audio_fifo_size(m_fifo));
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = m_encoder->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0) {
            av_frame_free(&frame);
            return setError(error, QStringLiteral("Out of memory."));
        }
        av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(frame->data), frame->nb_samples);
        // Timestamps count samples from 0 for each stretch, in the encoder's 1/rate time base;
        // sendFrame() adds the earlier audio's end.
        frame->pts = m_samplesSent;
        m_samplesSent += frame->nb_samples;
        const bool ok = sendFrame(frame, error);
        av_frame_free(&frame);
        if (!ok)
            return false;
    }
    return true;
}

bool AudioFileWriter::sendFrame(AVFrame* frame, QString* error)
{
    // A null frame starts the encoder's flush; AVERROR_EOF, from an encoder already flushed, is
    // not an error. The loop then takes every ready packet.
    int rc = avcodec_send_frame(m_encoder, frame);
    if (rc < 0 && rc != AVERROR_EOF)
        return setError(error, avError(rc));
    for (;;) {
        rc = avcodec_receive_packet(m_encoder, m_packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc < 0)
            return setError(error, avError(rc));
        if (!m_offsetKnown) {
            // The new stretch starts where the earlier audio ends (the encoder's own first
            // timestamp is negative by its priming delay).
            m_offset = m_earlierEnd > 0 ? m_earlierEnd - m_packet->pts : 0;
            m_offsetKnown = true;
        }
        m_packet->pts += m_offset;
        m_packet->dts += m_offset;
        av_packet_rescale_ts(m_packet, m_encoder->time_base, m_out->streams[0]->time_base);
        m_packet->stream_index = 0;
        rc = av_write_frame(m_out, m_packet);
        av_packet_unref(m_packet);
        if (rc < 0)
            return setError(error, avError(rc));
    }
    return checkIo(error);
}

bool AudioFileWriter::finish(QString* error)
{
    // A second call does nothing and reports success.
    if (m_finished)
        return true;
    m_finished = true;
    bool ok = true;
    if (m_converter) {
        if (auto rest = m_converter->drain(); rest && rest->frameLength() > 0) {
            std::vector<void*> planes;
            for (int c = 0; c < m_fileFormat.channelCount; ++c)
                planes.push_back(rest->floatPlane(c));
            // The converter's remaining frames join the FIFO ahead of the final flush below.
            av_audio_fifo_write(m_fifo, planes.data(), int(rest->frameLength()));
        }
    }
    // The call comes before `&& ok`, so every step runs even after an earlier failure.
    ok = encodeFromFifo(true, error) && ok;
    // Error text is passed only while nothing has failed, keeping the first description.
    ok = sendFrame(nullptr, ok ? error : nullptr) && ok;
    const int rc = av_write_trailer(m_out);
    if (rc < 0 && ok)
        ok = setError(error, avError(rc));
    // The descriptor is closed here, so the destructor's closeOutput() finds nothing left.
    if (m_out->pb) {
        avio_flush(m_out->pb);
        if (ok)
            ok = checkIo(error);
        closeOutput();
    }
    return ok;
}
