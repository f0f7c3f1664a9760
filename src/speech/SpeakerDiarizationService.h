#pragma once

#include "platform/diarization/DiarizationEngine.h"
#include "platform/diarization/SpeakerNumbering.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The current meeting's system audio as the diarization service holds it: only the samples not
// yet handed to the engine (the engine keeps its own analysis of the rest), in one-second blocks
// so that growing never copies what is held, plus the count of all the meeting's samples, which
// places new audio on the meeting's line.
class DiarizationSampleBuffer {
public:
    static constexpr std::size_t kBlockSamples = 16000;
    using Blocks = std::vector<std::vector<float>>;

    // All samples of the meeting so far, handed over or not.
    std::size_t size() const { return m_handedOver + m_pending; }
    bool empty() const { return size() == 0; }

    void append(std::span<const float> samples);
    void push_back(float sample) { append(std::span<const float>(&sample, 1)); }
    // Silence up to a total of `count` samples (nothing when there are that many already).
    void padTo(std::size_t count);
    // Starts over with `count` samples of one value.
    void assign(std::size_t count, float value);

    // The samples not yet handed over, leaving none; they count as handed over from now on.
    Blocks takePending();
    // A copy of the samples not yet handed over (for tests).
    std::vector<float> pendingSamples() const;
    // Whether the next hand-over starts a new recording; cleared by takePending().
    bool startsNewRecording() const { return m_handedOver == 0; }

    // Empties the buffer and frees its memory.
    void clear();

private:
    Blocks m_blocks;
    std::size_t m_pending = 0;
    std::size_t m_handedOver = 0;
};

// Tells the speakers of a meeting apart. Holds the system audio of the current meeting (fed and
// emptied by the transcription coordinator), loads the diarization engine once, and on request
// splits all samples collected so far into speaker time ranges. Each pass hands the engine only the
// audio that arrived since the last one. Lives on the main thread; only
// the engine's creation and its passes run off it, while the caller awaits them.
class SpeakerDiarizationService : public QObject {
    Q_OBJECT

public:
    struct SpeakerTimeRange {
        QString speaker;  // "Speaker " + (the speaker's number in this meeting + 1)
        double startTime = 0;
        double endTime = 0;
        bool operator==(const SpeakerTimeRange&) const = default;
    };

    // The failures of this class itself. what() is the user-facing description (UTF-8).
    class DiarizationError : public std::exception {
    public:
        enum class Case { diarizationFailed, modelsNotLoaded, insufficientAudio };

        static DiarizationError diarizationFailed(const QString& message) { return {Case::diarizationFailed, message}; }
        static DiarizationError modelsNotLoaded() { return {Case::modelsNotLoaded, {}}; }
        static DiarizationError insufficientAudio() { return {Case::insufficientAudio, {}}; }

        Case errorCase() const { return m_case; }
        QString message() const { return m_message; }
        QString localizedDescription() const;
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        DiarizationError(Case c, const QString& message);
        Case m_case;
        QString m_message;
        QByteArray m_what;
    };

    // A failure of the engine or of the file system, passed on with its own description.
    class PassedOnError : public std::exception {
    public:
        explicit PassedOnError(const QString& description)
            : m_description(description)
            , m_what(description.toUtf8())
        {
        }
        QString localizedDescription() const { return m_description; }
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        QString m_description;
        QByteArray m_what;
    };

    // Makes the engine for a model folder; runs off the main thread; throws on failure (the
    // exception's what() is its description). The default makes our ClassicalDiarizer.
    using EngineFactory = std::function<std::shared_ptr<DiarizationEngine>(const QString& modelFolder)>;

    // The last folder of the model folder, named for the engine.
    static constexpr const char* kModelFolderName = "classical-diarizer";

    explicit SpeakerDiarizationService(QObject* parent = nullptr);
    explicit SpeakerDiarizationService(EngineFactory engineFactory, QObject* parent = nullptr);
    ~SpeakerDiarizationService() override;

    // <application folder>/<kModelFolderName>; nothing when the platform gives no data folder.
    static std::optional<QString> modelFolder();

    // Creates the model folder and the engine. Returns at once when loaded or loading.
    // Throws PassedOnError when the folder or the engine cannot be made.
    QCoro::Task<void> loadModels();

    // Diarizes all of accumulatedSamples as they are now. A speaker keeps the number an earlier
    // pass of the same meeting gave them (SpeakerNumbering), so live labels keep their names as
    // the meeting grows. The audio of a pass counts as handed over
    // even when the engine fails on it. Throws DiarizationError
    // (modelsNotLoaded, insufficientAudio) or PassedOnError (the engine's failure).
    QCoro::Task<QList<SpeakerTimeRange>> diarize();

    // The labelling rule: every segment without a speaker takes the label of the range that
    // overlaps it most (the first such range on a tie) when that overlap is positive. Segment
    // needs startTime, endTime (seconds) and speaker (std::optional<QString>).
    template <typename Segment>
    static void assignSpeakers(QList<Segment>& segments, const QList<SpeakerTimeRange>& ranges)
    {
        if (ranges.isEmpty() || segments.isEmpty())
            return;
        for (Segment& segment : segments) {
            if (segment.speaker)
                continue;
            const SpeakerTimeRange* kept = nullptr;
            double keptOverlap = 0;
            for (const SpeakerTimeRange& range : ranges) {
                const double overlap = std::min(range.endTime, double(segment.endTime)) - std::max(range.startTime, double(segment.startTime));
                if (!kept || overlap > keptOverlap) {
                    kept = &range;
                    keptOverlap = overlap;
                }
            }
            if (kept && keptOverlap > 0)
                segment.speaker = kept->speaker;
        }
    }

    // Fields, all of the main thread.
    qint64 sampleRate = 16000;  // the engine is not told it
    qint64 minimumSamplesForDiarization = 32000;
    std::shared_ptr<DiarizationEngine> diarizer;  // absent until loaded
    DiarizationSampleBuffer accumulatedSamples;
    bool isModelLoaded = false;
    bool isModelLoading = false;
    QList<SpeakerTimeRange> currentTimeline;

    // The end of a meeting: empties the buffer and has the engine free what it keeps of the audio.
    void clearSamples();

private:
    EngineFactory m_engineFactory;
    SpeakerNumbering m_numbering;
    quint64 m_meeting = 0;  // counts clearSamples(), so that a pass of an ended meeting leaves the numbering alone
};
