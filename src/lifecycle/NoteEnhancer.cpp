#include "NoteEnhancer.h"

#include "lifecycle/AppleIntelligenceAvailability.h"
#include "platform/async/CancelledError.h"
#include "platform/foundation/Uuid.h"
#include "platform/llm/LanguageModelError.h"
#include "platform/llm/LocalLanguageModelClient.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <utility>

namespace {

// The form's limits on the answer's lists.
constexpr int kMaxActionItems = 15;
constexpr int kMaxTopics = 10;
constexpr int kMaxDecisions = 10;
// A part of a long meeting smaller than this is not worth a request: the notes leave no room.
constexpr int kMinPartTokens = 64;

int estimate(const QString& text)
{
    return LocalLanguageModelClient::estimateTokens(text);
}

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QStringList stringsOf(const QJsonObject& answer, const char* key)
{
    QStringList out;
    for (const QJsonValue& v : answer.value(QLatin1String(key)).toArray())
        out << v.toString();
    return out;
}

// `text` cut into pieces of at most `tokens` estimated tokens, between words where it can be.
QStringList cutText(const QString& text, int tokens)
{
    QStringList pieces;
    QString current;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString joined = current.isNull() ? word : current + QLatin1Char(' ') + word;
        if (estimate(joined) <= tokens) {
            current = joined;
            continue;
        }
        if (!current.isNull())
            pieces << current;
        current = QString();
        // A word longer than a whole piece is cut where it must be, into pieces that fit
        // whatever their characters (none counts more than two).
        QString rest = word;
        if (estimate(rest) > tokens) {
            const qsizetype chunk = std::max(2, tokens / 2);
            while (rest.size() > chunk) {
                const qsizetype cut = rest.at(chunk - 1).isHighSurrogate() ? chunk - 1 : chunk;
                pieces << rest.left(cut);
                rest = rest.mid(cut);
            }
        }
        current = rest;
    }
    if (!current.isNull())
        pieces << current;
    return pieces;
}

}  // namespace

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

QString NoteEnhancer::notesText(const std::vector<Note>& manualNotes)
{
    QStringList notes;
    for (const Note& note : manualNotes)
        notes << note.content;
    // Joined as they are: an empty note still adds its separator.
    const QString text = notes.join(QLatin1Char('\n'));
    return text.isEmpty() ? QStringLiteral("No manual notes.") : text;
}

QString NoteEnhancer::buildPrompt(const std::vector<Note>& manualNotes, const Transcript& transcript)
{
    QStringList segments;
    for (const TranscriptSegment& segment : transcript.segments)
        segments << segment.text;
    // Joined as they are: an empty segment still adds its separator.
    return QStringLiteral("Meeting transcript:\n") + segments.join(QLatin1Char(' ')) + QStringLiteral("\n\nManual notes:\n")
        + notesText(manualNotes) + QStringLiteral("\n\nExtract a structured summary from this meeting.");
}

QString NoteEnhancer::buildPartPrompt(const QString& notesText, const QString& transcriptPart, int part, int parts)
{
    return QStringLiteral("Meeting transcript, part %1 of %2:\n").arg(part).arg(parts) + transcriptPart
        + QStringLiteral("\n\nManual notes:\n") + notesText
        + QStringLiteral("\n\nExtract a structured summary from this part of the meeting.");
}

QString NoteEnhancer::buildMergePrompt(const QList<QPair<QString, QJsonObject>>& answers)
{
    auto section = [](const char* title, const QStringList& items) {
        if (items.isEmpty())
            return QStringLiteral("\n%1: none").arg(QLatin1String(title));
        QString text = QStringLiteral("\n%1:").arg(QLatin1String(title));
        for (const QString& item : items)
            text += QStringLiteral("\n- ") + oneLine(item);
        return text;
    };
    QString prompt = QStringLiteral("Structured summaries of consecutive parts of one meeting, in order:");
    for (const auto& [label, answer] : answers) {
        prompt += QStringLiteral("\n\n") + label + QStringLiteral("\nSummary: ")
            + oneLine(answer.value(QLatin1String("summary")).toString()) + section("Decisions", stringsOf(answer, "decisions"))
            + section("Action items", stringsOf(answer, "actionItems")) + section("Topics", stringsOf(answer, "topics"));
    }
    return prompt
        + QStringLiteral("\n\nMerge them into one structured summary of the whole meeting. Keep every decision and "
                         "action item; leave out only repeats.");
}

QStringList NoteEnhancer::splitTranscript(const Transcript& transcript, int tokensPerPart)
{
    QStringList parts;
    QStringList current;
    int used = 0;
    for (const TranscriptSegment& segment : transcript.segments) {
        if (segment.text.isEmpty())
            continue;  // nothing to say, in any part
        const QStringList pieces = estimate(segment.text) <= tokensPerPart ? QStringList{segment.text}
                                                                           : cutText(segment.text, tokensPerPart);
        for (const QString& piece : pieces) {
            const int cost = estimate(piece) + 1;  // and the space that joins it
            if (!current.isEmpty() && used + cost > tokensPerPart) {
                parts << current.join(QLatin1Char(' '));
                current.clear();
                used = 0;
            }
            current << piece;
            used += cost;
        }
    }
    if (!current.isEmpty())
        parts << current.join(QLatin1Char(' '));
    return parts;
}

QJsonObject NoteEnhancer::combineAnswers(const QJsonObject& first, const QJsonObject& second)
{
    auto joined = [&](const char* key, int limit) {
        QJsonArray out;
        for (const QJsonObject* answer : {&first, &second}) {
            for (const QString& item : stringsOf(*answer, key)) {
                if (out.size() < limit && !out.contains(item))
                    out.append(item);
            }
        }
        return out;
    };
    const QString summary = (first.value(QLatin1String("summary")).toString() + QLatin1Char(' ')
                             + second.value(QLatin1String("summary")).toString()).trimmed();
    return QJsonObject{{"summary", summary},
                       {"actionItems", joined("actionItems", kMaxActionItems)},
                       {"topics", joined("topics", kMaxTopics)},
                       {"decisions", joined("decisions", kMaxDecisions)}};
}

int NoteEnhancer::answerReserve(int contextTokens)
{
    return std::min(1024, contextTokens / 3);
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

QCoro::Task<QJsonObject> NoteEnhancer::ask(std::shared_ptr<LocalLanguageModelClient> client, QString prompt,
                                           async::CancellationToken token)
{
    const QString withSchema = promptWithSchema(prompt);
    const QJsonObject schema = meetingSummarySchema();
    co_return co_await client->generateJson(kInstructions, withSchema, QStringLiteral("MeetingSummary"), schema, kTemperature,
                                            token);
}

QCoro::Task<QJsonObject> NoteEnhancer::enhanceInParts(std::shared_ptr<LocalLanguageModelClient> client, QString notes,
                                                      Transcript transcript, int contextTokens,
                                                      async::CancellationToken token, Progress progress)
{
    const int capacity = contextTokens - answerReserve(contextTokens) - kMessageOverheadTokens - estimate(kInstructions);
    // The widest part numbers a prompt can carry cost the most.
    const int partBudget = capacity - estimate(promptWithSchema(buildPartPrompt(notes, QString(), 99999, 99999)));
    if (partBudget < kMinPartTokens)
        throw EnhancementError::summaryFailed(
            QStringLiteral("The typed notes are too long for the language model's context of %1 tokens. Give the model a "
                           "larger context on its server (or set LIRRA_LLM_CONTEXT), or shorten the notes.")
                .arg(contextTokens));
    const QStringList parts = splitTranscript(transcript, partBudget);
    const int n = int(parts.size());

    struct Answer {
        int first;
        int last;
        QJsonObject answer;
    };
    std::vector<Answer> answers;
    for (int i = 0; i < n; ++i) {
        if (progress)
            progress(double(i) / (n + 1), QCoreApplication::translate("NoteEnhancer", "Summarising part %1 of %2...").arg(i + 1).arg(n));
        const QString prompt = buildPartPrompt(notes, parts[i], i + 1, n);
        answers.push_back({i + 1, i + 1, co_await ask(client, prompt, token)});
    }
    if (n > 1 && progress)
        progress(double(n) / (n + 1), QCoreApplication::translate("NoteEnhancer", "Combining the %1 parts into one note...").arg(n));

    auto labelled = [n](const std::vector<Answer>& list, std::size_t count) {
        QList<QPair<QString, QJsonObject>> out;
        for (std::size_t i = 0; i < count; ++i) {
            const Answer& a = list[i];
            const QString label = a.first == a.last ? QStringLiteral("Part %1 of %2").arg(a.first).arg(n)
                                                    : QStringLiteral("Parts %1 to %2 of %3").arg(a.first).arg(a.last).arg(n);
            out.append({label, a.answer});
        }
        return out;
    };
    // As many answers from the front as one merge request holds; merged ones take their place
    // until one answer is left. Two that do not fit together are joined without the model.
    while (answers.size() > 1) {
        std::size_t take = 0;
        for (std::size_t k = 2; k <= answers.size(); ++k) {
            if (estimate(promptWithSchema(buildMergePrompt(labelled(answers, k)))) > capacity)
                break;
            take = k;
        }
        Answer merged{answers.front().first, answers[std::max<std::size_t>(take, 2) - 1].last, {}};
        if (take < 2) {
            merged.answer = combineAnswers(answers[0].answer, answers[1].answer);
            take = 2;
        } else {
            const QString prompt = buildMergePrompt(labelled(answers, take));
            merged.answer = co_await ask(client, prompt, token);
        }
        answers.erase(answers.begin(), answers.begin() + std::ptrdiff_t(take));
        answers.insert(answers.begin(), std::move(merged));
    }
    co_return answers.front().answer;
}

QCoro::Task<EnhancedNote> NoteEnhancer::enhance(std::vector<Note> manualNotes, Transcript transcript,
                                                async::CancellationToken token, Progress progress)
{
    std::shared_ptr<LocalLanguageModelClient> client = m_client;
    const AppleIntelligenceAvailability availability = co_await AppleIntelligenceAvailability::check(*client);
    token.throwIfCancelled();
    if (availability.kind() != AppleIntelligenceAvailability::Kind::available)
        throw EnhancementError::modelUnavailable();

    const QString prompt = buildPrompt(manualNotes, transcript);
    QJsonObject answer;
    try {
        // A prompt that does not fit is not sent whole: a server cuts its start off unasked, or refuses it.
        const int context = co_await client->contextLength(token);
        const int capacity = context - answerReserve(context) - kMessageOverheadTokens;
        if (estimate(kInstructions) + estimate(promptWithSchema(prompt)) <= capacity)
            answer = co_await ask(client, prompt, token);
        else
            answer = co_await enhanceInParts(client, notesText(manualNotes), transcript, context, token, progress);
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
