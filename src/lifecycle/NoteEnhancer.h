#pragma once

#include "lifecycle/EnhancementError.h"
#include "model/EnhancedNote.h"
#include "model/Note.h"
#include "model/Transcript.h"
#include "platform/async/CancellationToken.h"

#include <QJsonObject>
#include <QObject>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LocalLanguageModelClient;

// Turns a finished meeting's transcript and typed notes into an EnhancedNote with a structured
// answer (MeetingSummary) of the local language model. A meeting too long for the model's
// context is summarised in consecutive parts that fit, each with the typed notes, and the parts'
// answers are then merged into one through the same form. Main thread only; keeps no state
// between calls. Saving and the phase shown to the user belong to the coordinator.
class NoteEnhancer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnhancing READ isEnhancing WRITE setIsEnhancing NOTIFY isEnhancingChanged)

public:
    static const QString kInstructions;
    static constexpr double kTemperature = 0.3;

    // A client configured from the environment.
    explicit NoteEnhancer(QObject* parent = nullptr);
    explicit NoteEnhancer(std::unique_ptr<LocalLanguageModelClient> client, QObject* parent = nullptr);
    ~NoteEnhancer() override;

    bool isEnhancing() const { return m_isEnhancing; }
    void setIsEnhancing(bool value);
    // Part of the observable surface; nothing sets it.
    const std::optional<EnhancementError>& error() const { return m_error; }

    // Progress of a meeting written in parts: the share done (0 to 1) and the step's text.
    using Progress = std::function<void(double fraction, const QString& step)>;
    // The answer's share of the context, and what the chat form adds to the two messages.
    static int answerReserve(int contextTokens);
    static constexpr int kMessageOverheadTokens = 64;

    // Fails with EnhancementError (modelUnavailable, summaryFailed, timeout), or with
    // async::CancelledError when `token` is cancelled while the model works. `progress` hears
    // of each part of a meeting written in parts; a meeting that fits at once reports nothing.
    QCoro::Task<EnhancedNote> enhance(std::vector<Note> manualNotes, Transcript transcript,
                                      async::CancellationToken token = {}, Progress progress = {});

    // The pieces of the request, exposed for tests.
    static QString buildPrompt(const std::vector<Note>& manualNotes, const Transcript& transcript);
    static QString notesText(const std::vector<Note>& manualNotes);
    // One part of a long meeting's transcript, with all the typed notes.
    static QString buildPartPrompt(const QString& notesText, const QString& transcriptPart, int part, int parts);
    // The parts' answers, labelled, to be merged into one.
    static QString buildMergePrompt(const QList<QPair<QString, QJsonObject>>& answers);
    // The segment texts in consecutive parts of at most `tokensPerPart` estimated tokens each
    // (joined as the prompt joins them, empty ones left out); a segment longer than that is cut
    // between words, and a word longer than that where it must be.
    static QStringList splitTranscript(const Transcript& transcript, int tokensPerPart);
    // Two answers in one, without the model: lists joined without repeats, within the form's limits.
    static QJsonObject combineAnswers(const QJsonObject& first, const QJsonObject& second);
    // The MeetingSummary form: summary, actionItems (0-15), topics (1-10), decisions (0-10).
    static QJsonObject meetingSummarySchema();
    // The prompt plus the schema in words, as the model reads it.
    static QString promptWithSchema(const QString& prompt);
    // Maps a checked MeetingSummary answer onto the record.
    static EnhancedNote makeEnhancedNote(const QJsonObject& summary, const QUuid& meetingID);

signals:
    void isEnhancingChanged(bool isEnhancing);

private:
    QCoro::Task<QJsonObject> ask(std::shared_ptr<LocalLanguageModelClient> client, QString prompt,
                                 async::CancellationToken token);
    QCoro::Task<QJsonObject> enhanceInParts(std::shared_ptr<LocalLanguageModelClient> client, QString notes,
                                            Transcript transcript, int contextTokens, async::CancellationToken token,
                                            Progress progress);

    // Shared with running requests, so a request outlives an enhancer destroyed meanwhile.
    std::shared_ptr<LocalLanguageModelClient> m_client;
    bool m_isEnhancing = false;
    std::optional<EnhancementError> m_error;
};
