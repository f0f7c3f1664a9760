#include "NoteEnhancer.h"

#include "lifecycle/AppleIntelligenceAvailability.h"
#include "platform/async/CancelledError.h"
#include "platform/foundation/Uuid.h"
#include "platform/llm/LanguageModelError.h"
#include "platform/llm/LocalLanguageModelClient.h"

#include <QJsonArray>
#include <QJsonDocument>

const QString NoteEnhancer::kInstructions = QStringLiteral(
    "You are a meeting notes assistant. Analyze the transcript and extract a structured summary. "
    "Be concise and accurate. Focus on actionable items and key decisions.");

NoteEnhancer::NoteEnhancer(QObject* parent) : NoteEnhancer(std::make_unique<LocalLanguageModelClient>(), parent) {}

NoteEnhancer::NoteEnhancer(std::unique_ptr<LocalLanguageModelClient> client, QObject* parent)
    : QObject(parent), m_client(std::move(client))
{
}

NoteEnhancer::~NoteEnhancer() = default;

void NoteEnhancer::setIsEnhancing(bool value)
{
    if (m_isEnhancing == value)
        return;
    m_isEnhancing = value;
    emit isEnhancingChanged(value);
}

QString NoteEnhancer::buildPrompt(const std::vector<Note>& manualNotes, const Transcript& transcript)
{
    QStringList notes;
    for (const Note& note : manualNotes)
        notes << note.content;
    QStringList segments;
    for (const TranscriptSegment& segment : transcript.segments)
        segments << segment.text;
    // Joined as they are: an empty note or segment still adds its separator.
    QString notesText = notes.join(QLatin1Char('\n'));
    if (notesText.isEmpty())
        notesText = QStringLiteral("No manual notes.");
    return QStringLiteral("Meeting transcript:\n") + segments.join(QLatin1Char(' ')) + QStringLiteral("\n\nManual notes:\n")
        + notesText + QStringLiteral("\n\nExtract a structured summary from this meeting.");
}

QJsonObject NoteEnhancer::meetingSummarySchema()
{
    auto list = [](const char* description, int min, int max) {
        return QJsonObject{{"type", "array"},
                           {"description", description},
                           {"items", QJsonObject{{"type", "string"}}},
                           {"minItems", min},
                           {"maxItems", max}};
    };
    QJsonObject properties{
        {"summary", QJsonObject{{"type", "string"}, {"description", "A concise 2-3 sentence summary of the meeting"}}},
        {"actionItems", list("Key action items with assignees if mentioned", 0, 15)},
        {"topics", list("Main topics discussed in the meeting", 1, 10)},
        {"decisions", list("Key decisions made during the meeting", 0, 10)},
    };
    return QJsonObject{{"type", "object"},
                       {"properties", properties},
                       {"required", QJsonArray{"summary", "actionItems", "topics", "decisions"}},
                       {"additionalProperties", false}};
}

QString NoteEnhancer::promptWithSchema(const QString& prompt)
{
    // Servers without schema enforcement still see the form in the prompt, in the order the
    // properties are declared (QJsonObject would sort the keys).
    return prompt
        + QStringLiteral("\n\nAnswer with one JSON object and nothing else. It has exactly these keys:\n"
                         "- \"summary\" (string): A concise 2-3 sentence summary of the meeting\n"
                         "- \"actionItems\" (array of 0 to 15 strings): Key action items with assignees if mentioned\n"
                         "- \"topics\" (array of 1 to 10 strings): Main topics discussed in the meeting\n"
                         "- \"decisions\" (array of 0 to 10 strings): Key decisions made during the meeting");
}

EnhancedNote NoteEnhancer::makeEnhancedNote(const QJsonObject& summary, const QUuid& meetingID)
{
    auto strings = [&](const char* key) {
        std::vector<QString> out;
        for (const QJsonValue& v : summary.value(QLatin1String(key)).toArray())
            out.push_back(v.toString());
        return out;
    };
    EnhancedNote note;
    note.id = Uuid::create();
    note.meetingID = meetingID;
    note.summary = summary.value(QLatin1String("summary")).toString();
    note.keyDecisions = strings("decisions");
    for (const QString& description : strings("actionItems")) {
        ActionItem item;
        item.id = Uuid::create();
        item.description = description;
        note.actionItems.push_back(std::move(item));
    }
    note.topics = strings("topics");
    note.generatedAt = Instant::now();
    return note;
}

QCoro::Task<EnhancedNote> NoteEnhancer::enhance(std::vector<Note> manualNotes, Transcript transcript,
                                                async::CancellationToken token)
{
    std::shared_ptr<LocalLanguageModelClient> client = m_client;
    const AppleIntelligenceAvailability availability = co_await AppleIntelligenceAvailability::check(*client);
    token.throwIfCancelled();
    if (availability.kind() != AppleIntelligenceAvailability::Kind::available)
        throw EnhancementError::modelUnavailable();

    const QString prompt = promptWithSchema(buildPrompt(manualNotes, transcript));
    QJsonObject answer;
    try {
        answer = co_await client->generateJson(kInstructions, prompt, QStringLiteral("MeetingSummary"),
                                               meetingSummarySchema(), kTemperature, token);
    } catch (const LanguageModelError& error) {
        if (error.kind() == LanguageModelError::Kind::timeout)
            throw EnhancementError::timeout();
        throw EnhancementError::summaryFailed(error.description());
    } catch (const async::CancelledError&) {
        throw;
    } catch (const EnhancementError&) {
        throw;
    } catch (const std::exception& error) {
        throw EnhancementError::summaryFailed(QString::fromUtf8(error.what()));
    }
    co_return makeEnhancedNote(answer, transcript.meetingID);
}
