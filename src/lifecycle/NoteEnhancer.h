#pragma once

#include "lifecycle/EnhancementError.h"
#include "model/EnhancedNote.h"
#include "model/Note.h"
#include "model/Transcript.h"
#include "platform/async/CancellationToken.h"

#include <QJsonObject>
#include <QObject>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class LocalLanguageModelClient;

// Turns a finished meeting's transcript and typed notes into an EnhancedNote with one
// structured answer (MeetingSummary) of the local language model. Main thread only; keeps no
// state between calls. Saving and the phase shown to the user belong to the coordinator.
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

    // Fails with EnhancementError (modelUnavailable, summaryFailed, timeout), or with
    // async::CancelledError when `token` is cancelled while the model works.
    QCoro::Task<EnhancedNote> enhance(std::vector<Note> manualNotes, Transcript transcript,
                                      async::CancellationToken token = {});

    // The pieces of the request, exposed for tests.
    static QString buildPrompt(const std::vector<Note>& manualNotes, const Transcript& transcript);
    // The MeetingSummary form: summary, actionItems (0-15), topics (1-10), decisions (0-10).
    static QJsonObject meetingSummarySchema();
    // The prompt plus the schema in words, as the model reads it.
    static QString promptWithSchema(const QString& prompt);
    // Maps a checked MeetingSummary answer onto the record.
    static EnhancedNote makeEnhancedNote(const QJsonObject& summary, const QUuid& meetingID);

signals:
    void isEnhancingChanged(bool isEnhancing);

private:
    // Shared with running requests, so a request outlives an enhancer destroyed meanwhile.
    std::shared_ptr<LocalLanguageModelClient> m_client;
    bool m_isEnhancing = false;
    std::optional<EnhancementError> m_error;
};
