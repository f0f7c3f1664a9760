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
// answers are then merged into one by the model through the same form; every answer that is to
// be merged is first bounded to what a merge request can take back. The note's texts are capped
// at lengths a person reads. Called on the main thread; the prompts, the answers' parsing and
// every bounding run on worker threads. Keeps no state between calls. Saving and the phase shown
// to the user belong to the coordinator.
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
    // The longest texts a note keeps (characters; a longer one is cut at a word, with "…"): a
    // summary of about a page, an action item or decision of a few sentences, a topic of a few
    // words. The form already bounds how many items each list has.
    static constexpr int kMaxSummaryCharacters = 4000;
    static constexpr int kMaxItemCharacters = 500;
    static constexpr int kMaxTopicCharacters = 100;
    // An answer to be merged must leave room for a second one: a context whose share for each is
    // smaller than this cannot summarise a meeting in parts.
    static constexpr int kMinMergeAnswerTokens = 64;

    // Fails with EnhancementError (modelUnavailable, summaryFailed, timeout), or with
    // async::CancelledError when `token` is cancelled while the model works. `progress` hears
    // of each part of a meeting written in parts; a meeting that fits at once reports nothing.
    QCoro::Task<EnhancedNote> enhance(std::vector<Note> manualNotes, Transcript transcript,
                                      async::CancellationToken token = {}, Progress progress = {});

    // The pieces of the request, exposed for tests.
    static QString buildPrompt(const std::vector<Note>& manualNotes, const Transcript& transcript);
    // The transcript as the prompt holds it: one line per turn, opened by its speaker's label
    // ("You: " for the microphone, "Speaker 2: " for a voice of the other side), the turn's
    // segment texts joined with one space. Segments without a label make turns without one, so
    // a transcript stored without labels is one line of its texts.
    static QString transcriptText(const Transcript& transcript);
    // "<label>: ", or nothing for a segment without a label.
    static QString speakerPrefix(const std::optional<QString>& speaker);
    static QString notesText(const std::vector<Note>& manualNotes);
    // One part of a long meeting's transcript, with all the typed notes.
    static QString buildPartPrompt(const QString& notesText, const QString& transcriptPart, int part, int parts);
    // The parts' answers, labelled, to be merged into one.
    static QString buildMergePrompt(const QList<QPair<QString, QJsonObject>>& answers);
    // The segment texts in consecutive parts of at most `tokensPerPart` estimated tokens each
    // (in turns as transcriptText makes them, empty ones left out; a part that begins inside a
    // turn names its speaker again); a segment longer than that is cut between words, and a
    // word longer than that where it must be.
    static QStringList splitTranscript(const Transcript& transcript, int tokensPerPart);
    // What one answer adds to a merge request (its section of buildMergePrompt, without the label).
    static int mergeTokens(const QJsonObject& answer);
    // The most mergeTokens an answer to be merged may have in a context of `contextTokens`: any
    // two such answers fit one merge request.
    static int mergeAnswerBudget(int contextTokens);
    // `answer` with its summary shortened until it takes at most `budget` merge tokens; nothing
    // when its lists alone take more.
    static std::optional<QJsonObject> fittedForMerge(const QJsonObject& answer, int budget);
    // `answer` with every text cut to the note's limits above.
    static QJsonObject withinNoteLimits(const QJsonObject& answer);
    // `text` when it has at most `maxCharacters`; otherwise its start, cut between words where
    // that loses little, followed by "…", in `maxCharacters` in all (a pair of surrogates stays whole).
    static QString shortened(const QString& text, int maxCharacters);
    // The MeetingSummary form: summary, actionItems (0-15), topics (1-10), decisions (0-10).
    static QJsonObject meetingSummarySchema();
    // The prompt plus the schema in words, as the model reads it.
    static QString promptWithSchema(const QString& prompt);
    // Maps a checked MeetingSummary answer onto the record, its texts within the note's limits.
    static EnhancedNote makeEnhancedNote(const QJsonObject& summary, const QUuid& meetingID);

signals:
    void isEnhancingChanged(bool isEnhancing);

private:
    // `prompt` already holds the form in words (promptWithSchema).
    // Static: a request outlives an enhancer destroyed meanwhile.
    static QCoro::Task<QJsonObject> ask(std::shared_ptr<LocalLanguageModelClient> client, QString prompt,
                                        async::CancellationToken token);
    static QCoro::Task<QJsonObject> enhanceInParts(std::shared_ptr<LocalLanguageModelClient> client, QStringList partPrompts,
                                                   int contextTokens, async::CancellationToken token, Progress progress);

    // Shared with running requests, so a request outlives an enhancer destroyed meanwhile.
    std::shared_ptr<LocalLanguageModelClient> m_client;
    bool m_isEnhancing = false;
    std::optional<EnhancementError> m_error;
};
