#pragma once

#include "platform/diarization/DiarizationEngine.h"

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
#include <vector>

// Tells the speakers of a meeting apart. Holds the system audio of the current meeting (fed and
// emptied by the transcription coordinator), loads the diarization engine once, and on request
// splits all samples collected so far into speaker time ranges. Lives on the main thread; only
// the engine's creation and its passes run off it, while the caller awaits them.
class SpeakerDiarizationService : public QObject {
    Q_OBJECT

public:
    struct SpeakerTimeRange {
        QString speaker;  // "Speaker " + (engine speaker number + 1)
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

    // Diarizes all of accumulatedSamples as they are now. Throws DiarizationError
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
    std::vector<float> accumulatedSamples;
    bool isModelLoaded = false;
    bool isModelLoading = false;
    QList<SpeakerTimeRange> currentTimeline;

private:
    EngineFactory m_engineFactory;
};
