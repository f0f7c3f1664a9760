#pragma once

#include "platform/audio/AudioBuffer.h"

#include <QString>
#include <memory>
#include <optional>

class AudioConverter;
struct AVFormatContext;
struct AVCodecContext;
struct AVAudioFifo;
struct AVFrame;
struct AVPacket;

// Writes AAC into an .m4a file as fragmented MP4: the header goes out first and every fragment
// (half a second) reaches the disk when it is complete, so a crash or power loss costs at most
// the last fragment. A file that already holds audio (a meeting resumed, or restarted on another
// device) keeps it: its packets are copied unchanged into a fresh file that then replaces it, and
// the new audio follows in the same track, converted to that track's rate and channels.
class AudioFileWriter {
public:
    // Nothing, with a description, when the file cannot be created.
    static std::unique_ptr<AudioFileWriter> create(const QString& path, const AudioFormat& inputFormat, QString* error);
    // Why no recording can be written (or read) on this computer, for the user: its libraries
    // cannot be opened (not installed; the log says why). Nothing when they open.
    static std::optional<QString> unavailable();
    ~AudioFileWriter();  // finishes the file
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Appends one buffer of the input format. False with a description when the disk refuses it.
    bool write(const AudioBuffer& buffer, QString* error);
    // Flushes the encoder and writes the end of the file; later calls do nothing.
    bool finish(QString* error = nullptr);

    AudioFormat fileFormat() const { return m_fileFormat; }
    // Seconds of audio the file held before this writer (0 for a new file).
    double earlierSeconds() const { return m_earlierSeconds; }

private:
    AudioFileWriter() = default;
    bool open(const QString& path, const AudioFormat& inputFormat, QString* error);
    bool encodeFromFifo(bool flushAll, QString* error);
    bool sendFrame(AVFrame* frame, QString* error);
    bool checkIo(QString* error);
    bool openOutput(const QByteArray& path, bool temporary, QString* error);
    void closeOutput();

    AudioFormat m_inputFormat;
    AudioFormat m_fileFormat;
    AVFormatContext* m_out = nullptr;
    AVCodecContext* m_encoder = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    AVPacket* m_packet = nullptr;
    std::unique_ptr<AudioConverter> m_converter;
    std::int64_t m_samplesSent = 0;
    std::int64_t m_earlierEnd = 0;       // in samples of the track
    std::int64_t m_offset = 0;           // added to the encoder's timestamps
    bool m_offsetKnown = false;
    double m_earlierSeconds = 0;
    bool m_finished = false;
    int m_fd = -1;  // the output file, opened without following links
};
