/*
 * Turns a meeting's typed notes and transcript into an EnhancedNote by asking a local language
 * model for a JSON summary in a fixed form. enhance checks that the model is available, reads its
 * context length and plans on a worker thread: one whole prompt when it fits promptCapacity,
 * otherwise the prompts of parts that splitTranscript packs to a per-part budget. enhanceInParts
 * asks each part, bounds each answer with fittedForMerge so that any two fit one merge request,
 * then merges answers from the front until one is left. Model and other errors become
 * EnhancementError, while cancellation passes through, and the final answer is clipped to the note
 * limits before the note is built.
 */
#include "NoteEnhancer.h"

#include "lifecycle/LocalModelAvailability.h"
#include "platform/async/CancelledError.h"
#include "platform/async/OnWorker.h"
#include "platform/foundation/Uuid.h"
#include "platform/llm/LanguageModelError.h"
#include "platform/llm/LocalLanguageModelClient.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <utility>

namespace {

// A part of a long meeting smaller than this is not worth a request: the notes leave no room.
constexpr int kMinPartTokens = 64;

int estimate(const QString& text)
{
    // Every budget in this file compares estimates made by this one function, so prompts and their
    // limits are measured in the same units.
    return LocalLanguageModelClient::estimateTokens(text);
}

QString oneLine(QString text)
{
    // List items and speaker labels must stay on one line each, because the prompts use line
    // breaks to separate items, turns and sections.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QStringList stringsOf(const QJsonObject& answer, const char* key)
{
    // A missing key or a value that is not an array gives an empty list; an element that is not a
    // string becomes an empty string.
    QStringList out;
    for (const QJsonValue& v : answer.value(QLatin1String(key)).toArray())
        out << v.toString();
    return out;
}

// What a prompt may take of the context: the rest is the answer's, the chat form's and the
// instructions'.
int promptCapacity(int contextTokens)
{
    // For example, with a context of 2048 the answer keeps 682 tokens, and the chat overhead and
    // the instructions' estimate come off the rest. With a small context the result can be zero or
    // negative, and planFor then refuses.
    return contextTokens - NoteEnhancer::answerReserve(contextTokens) - NoteEnhancer::kMessageOverheadTokens
        - estimate(NoteEnhancer::kInstructions);
}

// One answer as a merge request shows it, after its label.
QString mergeSection(const QJsonObject& answer)
{
    // An empty list is written as "none", so the merge prompt says outright that a part had none
    // rather than leaving its heading out.
    auto section = [](const char* title, const QStringList& items) {
        if (items.isEmpty())
            return QStringLiteral("\n%1: none").arg(QLatin1String(title));
        QString text = QStringLiteral("\n%1:").arg(QLatin1String(title));
        for (const QString& item : items)
            text += QStringLiteral("\n- ") + oneLine(item);
        return text;
    };
    // mergeTokens measures exactly this text, so the budget checks match what buildMergePrompt
    // puts into the request.
    return QStringLiteral("\nSummary: ") + oneLine(answer.value(QLatin1String("summary")).toString())
        + section("Decisions", stringsOf(answer, "decisions")) + section("Action items", stringsOf(answer, "actionItems"))
        + section("Topics", stringsOf(answer, "topics"));
}

// `text` cut into pieces of at most `tokens` estimated tokens, between words where it can be.
QStringList cutText(const QString& text, int tokens)
{
    // Greedy packing: words are added to the current piece while the joined text's estimate fits,
    // and a word that would overflow starts the next piece.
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
            // For example, with a budget of 10 tokens an oversized word is cut every 5 characters.
            // What is left (at most one chunk) opens the next piece, so the following words can
            // join it.
            const qsizetype chunk = std::max(2, tokens / 2);
            while (rest.size() > chunk) {
                // Cutting just after a high surrogate would split a character in two, so the cut
                // moves one unit earlier.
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
    // The signal fires only on a real change.
    if (m_isEnhancing == value)
        return;
    m_isEnhancing = value;
    emit isEnhancingChanged(value);
}

// For example, the notes "a", "" and "b" give "a\n\nb". A single empty note, or no notes at all,
// gives the placeholder, but two empty notes give "\n" and are sent as they are.
QString NoteEnhancer::notesText(const std::vector<Note>& manualNotes)
{
    QStringList notes;
    for (const Note& note : manualNotes)
        notes << note.content;
    // Joined as they are: an empty note still adds its separator.
    const QString text = notes.join(QLatin1Char('\n'));
    return text.isEmpty() ? QStringLiteral("No manual notes.") : text;
}

QString NoteEnhancer::speakerPrefix(const std::optional<QString>& speaker)
{
    // A missing or empty speaker gives no label, so both count as the same turn.
    return speaker && !speaker->isEmpty() ? oneLine(*speaker) + QStringLiteral(": ") : QString();
}

QString NoteEnhancer::transcriptText(const Transcript& transcript)
{
    // Consecutive segments with the same label are joined by spaces, and a change of label starts
    // a new line. For example, A "hi", A "there", B "ok" gives "A: hi there\nB: ok". Turns are
    // compared by their labels, not by the raw speaker values.
    QString text;
    const std::optional<QString>* turn = nullptr;
    for (const TranscriptSegment& segment : transcript.segments) {
        if (!turn) {
            text += speakerPrefix(segment.speaker);
        } else if (speakerPrefix(segment.speaker) != speakerPrefix(*turn)) {
            text += QLatin1Char('\n') + speakerPrefix(segment.speaker);
        } else {
            text += QLatin1Char(' ');
        }
        // As it is: an empty segment still adds its separator.
        text += segment.text;
        turn = &segment.speaker;
    }
    return text;
}

QString NoteEnhancer::buildPrompt(const std::vector<Note>& manualNotes, const Transcript& transcript)
{
    return QStringLiteral("Meeting transcript:\n") + transcriptText(transcript) + QStringLiteral("\n\nManual notes:\n")
        + notesText(manualNotes) + QStringLiteral("\n\nExtract a structured summary from this meeting.");
}

QString NoteEnhancer::buildPartPrompt(const QString& notesText, const QString& transcriptPart, int part, int parts)
{
    // The notes are repeated in every part so that each part's answer can use them; planFor
    // subtracts this frame from each part's budget.
    return QStringLiteral("Meeting transcript, part %1 of %2:\n").arg(part).arg(parts) + transcriptPart
        + QStringLiteral("\n\nManual notes:\n") + notesText
        + QStringLiteral("\n\nExtract a structured summary from this part of the meeting.");
}

QString NoteEnhancer::buildMergePrompt(const QList<QPair<QString, QJsonObject>>& answers)
{
    // With no answers this is the bare frame that mergeAnswerBudget measures.
    QString prompt = QStringLiteral("Structured summaries of consecutive parts of one meeting, in order:");
    for (const auto& [label, answer] : answers)
        prompt += QStringLiteral("\n\n") + label + mergeSection(answer);
    return prompt
        + QStringLiteral("\n\nMerge them into one structured summary of the whole meeting. Keep every decision and "
                         "action item; leave out only repeats.");
}

int NoteEnhancer::mergeTokens(const QJsonObject& answer)
{
    return estimate(mergeSection(answer));
}

QStringList NoteEnhancer::splitTranscript(const Transcript& transcript, int tokensPerPart)
{
    // Packs segments greedily into parts of at most tokensPerPart. `used` is a running sum of the
    // pieces' estimates rather than an estimate of the joined text. For example, with 100 per
    // part, a label costing 2 and segments of 40 from one speaker: the first costs 43, the second
    // 41 (84 used), and the third would reach 125, so it opens a new part with the label again.
    QStringList parts;
    QString current;
    bool open = false;  // `current` holds a part begun
    QString currentPrefix;
    int used = 0;
    for (const TranscriptSegment& segment : transcript.segments) {
        if (segment.text.isEmpty())
            continue;  // nothing to say, in any part
        // Each part opens with the label of its first speaker, so a piece must leave it room.
        const QString prefix = speakerPrefix(segment.speaker);
        const int prefixCost = prefix.isEmpty() ? 0 : estimate(prefix);
        // At least one token of room is left even when the label alone exceeds a part, so cutText
        // always has a positive budget.
        const int room = std::max(1, tokensPerPart - prefixCost);
        // A segment that fits beside its label is kept whole; a longer one is cut between words to
        // that room.
        const QStringList pieces = estimate(segment.text) <= room ? QStringList{segment.text} : cutText(segment.text, room);
        for (const QString& piece : pieces) {
            // A piece joins its speaker's line with a space, or opens a line with the label.
            const bool sameTurn = open && prefix == currentPrefix;
            const int cost = estimate(piece) + 1 + (sameTurn ? 0 : prefixCost);
            // The open part is closed when this piece would overflow it. A piece on its own is
            // never refused, so a part can hold a single piece.
            if (open && used + cost > tokensPerPart) {
                parts << current;
                current.clear();
                open = false;
                used = 0;
            }
            if (!open)
                current = prefix + piece;
            else if (prefix == currentPrefix)
                current += QLatin1Char(' ') + piece;
            else
                current += QLatin1Char('\n') + prefix + piece;
            // This is worked out after a possible close, so a piece that opens a new part pays for
            // its label, just as the text appended above carries it.
            used += estimate(piece) + 1 + (open && prefix == currentPrefix ? 0 : prefixCost);
            open = true;
            currentPrefix = prefix;
        }
    }
    if (open)
        parts << current;
    return parts;
}

QString NoteEnhancer::shortened(const QString& text, int maxCharacters)
{
    // A longer text keeps at most maxCharacters - 1 units plus the ellipsis. For example, with a
    // limit of 100, 99 are kept; a space at 85 moves the cut there (85 is at least 99 - 19), while
    // a space at 70 is ignored.
    if (text.size() <= maxCharacters)
        return text;
    if (maxCharacters <= 0)
        return QString();
    static const QString ellipsis = QStringLiteral("\u2026");
    qsizetype keep = maxCharacters - 1;
    // The kept start must not end in the first half of a surrogate pair.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    // Between words, unless that throws away more than a fifth of what is kept.
    const qsizetype space = text.lastIndexOf(QLatin1Char(' '), keep);
    if (space > 0 && space >= keep - keep / 5)
        keep = space;
    QString start = text.left(keep);
    // Spaces before the ellipsis are dropped, so the text reads "word…" and not "word …".
    while (!start.isEmpty() && start.back().isSpace())
        start.chop(1);
    return start + ellipsis;
}

QJsonObject NoteEnhancer::withinNoteLimits(const QJsonObject& answer)
{
    // The answer is copied, and the four keys are replaced by clipped versions; a missing key is
    // inserted as an empty string or array, and any other key passes through.
    auto list = [&](const char* key, int maxCharacters) {
        QJsonArray out;
        for (const QString& item : stringsOf(answer, key))
            out.append(shortened(item, maxCharacters));
        return out;
    };
    QJsonObject bounded = answer;
    bounded.insert(QLatin1String("summary"), shortened(answer.value(QLatin1String("summary")).toString(), kMaxSummaryCharacters));
    bounded.insert(QLatin1String("actionItems"), list("actionItems", kMaxItemCharacters));
    bounded.insert(QLatin1String("decisions"), list("decisions", kMaxItemCharacters));
    bounded.insert(QLatin1String("topics"), list("topics", kMaxTopicCharacters));
    return bounded;
}

int NoteEnhancer::mergeAnswerBudget(int contextTokens)
{
    // Each answer gets half of what is left of the capacity after the empty merge prompt with its
    // form and two of the widest labels. This is what lets nextMerge count on any two bounded
    // answers fitting one request.
    const int capacity = promptCapacity(contextTokens);
    const int frame = estimate(promptWithSchema(buildMergePrompt({})));
    // Each answer comes with its label; a few tokens more for where the pieces meet.
    const int label = estimate(QStringLiteral("\n\nParts 99999 to 99999 of 99999")) + 4;
    return (capacity - frame - 2 * label) / 2;
}

std::optional<QJsonObject> NoteEnhancer::fittedForMerge(const QJsonObject& answer, int budget)
{
    // The note limits come first. Past those, only the summary is shortened and the lists stay
    // whole; when even an empty summary is over budget there is no fit.
    QJsonObject fitted = withinNoteLimits(answer);
    if (mergeTokens(fitted) <= budget)
        return fitted;
    const QString summary = fitted.value(QLatin1String("summary")).toString();
    auto withSummary = [&](int characters) {
        QJsonObject shorter = fitted;
        shorter.insert(QLatin1String("summary"), shortened(summary, characters));
        return shorter;
    };
    if (mergeTokens(withSummary(0)) > budget)
        return std::nullopt;
    // The longest start of the summary that fits.
    int low = 0;
    int high = int(summary.size());
    // Binary search for the longest summary that fits. `middle` rounds up so that `low` always
    // moves; for example, low 0 and high 1 try 1.
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (mergeTokens(withSummary(middle)) <= budget)
            low = middle;
        else
            high = middle - 1;
    }
    return withSummary(low);
}

int NoteEnhancer::answerReserve(int contextTokens)
{
    // A third of the context, never more than 1024: 2048 gives 682, 8192 gives 1024.
    return std::min(1024, contextTokens / 3);
}

QJsonObject NoteEnhancer::meetingSummarySchema()
{
    // QJsonObject sorts its keys, so the order written here does not reach the server; the counts
    // bound each list, and topics need at least one.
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

// The wording must match meetingSummarySchema's descriptions and item counts, because servers that
// do not enforce the schema only see this text.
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

EnhancedNote NoteEnhancer::makeEnhancedNote(const QJsonObject& answer, const QUuid& meetingID)
{
    // The answer is clipped to the note limits again here. Each action item gets its own fresh
    // identifier and carries only the description.
    const QJsonObject summary = withinNoteLimits(answer);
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
    // Each request sends the same instructions, schema name and temperature, and passes the
    // cancellation token on to the client.
    const QJsonObject schema = meetingSummarySchema();
    co_return co_await client->generateJson(kInstructions, std::move(prompt), QStringLiteral("MeetingSummary"), schema, kTemperature,
                                            token);
}

namespace {

// What a meeting is asked as, each prompt with the form in words: one prompt when it fits the
// context with room for the answer, otherwise the prompts of its parts.
struct Plan {
    // planFor fills the whole prompt when the meeting fits, and otherwise the part prompts.
    QString wholePrompt;
    QStringList partPrompts;
};

Plan planFor(const std::vector<Note>& manualNotes, const Transcript& transcript, int contextTokens)
{
    const int capacity = promptCapacity(contextTokens);
    Plan plan;
    QString whole = NoteEnhancer::promptWithSchema(NoteEnhancer::buildPrompt(manualNotes, transcript));
    if (estimate(whole) <= capacity) {
        plan.wholePrompt = std::move(whole);
        return plan;
    }
    const QString notes = NoteEnhancer::notesText(manualNotes);
    // The widest part numbers a prompt can carry cost the most.
    const int partBudget = capacity - estimate(NoteEnhancer::promptWithSchema(NoteEnhancer::buildPartPrompt(notes, QString(), 99999, 99999)));
    if (partBudget < kMinPartTokens)
        throw EnhancementError::summaryFailed(
            QStringLiteral("The typed notes are too long for the language model's context of %1 tokens. Give the model a "
                           "larger context on its server (or set LIRRA_LLM_CONTEXT), or shorten the notes.")
                .arg(contextTokens));
    const QStringList parts = NoteEnhancer::splitTranscript(transcript, partBudget);
    // Merging matters only with more than one part; a single part's answer is used as it is.
    if (parts.size() > 1 && NoteEnhancer::mergeAnswerBudget(contextTokens) < NoteEnhancer::kMinMergeAnswerTokens)
        throw EnhancementError::summaryFailed(
            QStringLiteral("The language model's context of %1 tokens is too small to summarise this meeting in parts. Give "
                           "the model a larger context on its server (or set LIRRA_LLM_CONTEXT).")
                .arg(contextTokens));
    const int n = int(parts.size());
    for (int i = 0; i < n; ++i)
        plan.partPrompts << NoteEnhancer::promptWithSchema(NoteEnhancer::buildPartPrompt(notes, parts[i], i + 1, n));
    return plan;
}

// An answer that is still to be merged, bounded so that any two fit one merge request.
QJsonObject fittedOrRefused(const QJsonObject& answer, int budget, const QString& which, int contextTokens)
{
    // Answers still to be merged must fit their budget; one that cannot, even with an empty
    // summary, ends the enhancement with an error that names which answer.
    if (std::optional<QJsonObject> fitted = NoteEnhancer::fittedForMerge(answer, budget))
        return *fitted;
    throw EnhancementError::summaryFailed(
        QStringLiteral("The language model's answer to %1 is too long to be merged within its context of %2 tokens. Give "
                       "the model a larger context on its server (or set LIRRA_LLM_CONTEXT).")
            .arg(which)
            .arg(contextTokens));
}

// The range of the original parts (numbered from 1) that an answer covers; a merged answer spans
// those of all the answers it replaced.
struct PartAnswer {
    int first;
    int last;
    QJsonObject answer;
};

QList<QPair<QString, QJsonObject>> labelled(const std::vector<PartAnswer>& list, std::size_t count, int parts)
{
    QList<QPair<QString, QJsonObject>> out;
    for (std::size_t i = 0; i < count; ++i) {
        const PartAnswer& a = list[i];
        // For example, "Part 3 of 7" for one part and "Parts 1 to 4 of 7" for a merge.
        const QString label = a.first == a.last ? QStringLiteral("Part %1 of %2").arg(a.first).arg(parts)
                                                : QStringLiteral("Parts %1 to %2 of %3").arg(a.first).arg(a.last).arg(parts);
        out.append({label, a.answer});
    }
    return out;
}

// The next merge: as many answers from the front as one request holds (at least two, which
// their bounds guarantee), and its prompt.
struct MergeStep {
    std::size_t take = 0;
    QString prompt;
};

MergeStep nextMerge(const std::vector<PartAnswer>& answers, int parts, int contextTokens)
{
    const int capacity = promptCapacity(contextTokens);
    MergeStep step;
    // Tries longer and longer runs from the front and keeps the longest whose full prompt fits; it
    // stops at the first that does not.
    for (std::size_t k = 2; k <= answers.size(); ++k) {
        QString prompt = NoteEnhancer::promptWithSchema(NoteEnhancer::buildMergePrompt(labelled(answers, k, parts)));
        if (estimate(prompt) > capacity)
            break;
        step = {k, std::move(prompt)};
    }
    // Parts are never joined without the model: two that cannot be merged end the enhancement.
    if (step.take < 2)
        throw EnhancementError::summaryFailed(
            QStringLiteral("The parts' answers do not fit one merge request within the language model's context of %1 tokens.")
                .arg(contextTokens));
    return step;
}

}  // namespace

QCoro::Task<QJsonObject> NoteEnhancer::enhanceInParts(std::shared_ptr<LocalLanguageModelClient> client, QStringList partPrompts,
                                                      int contextTokens, async::CancellationToken token, Progress progress)
{
    // Progress runs in n + 1 steps: with 3 parts the parts report 0, 0.25 and 0.5, and the merging
    // reports 0.75.
    const int n = int(partPrompts.size());
    const int budget = mergeAnswerBudget(contextTokens);
    std::vector<PartAnswer> answers;
    for (int i = 0; i < n; ++i) {
        if (progress)
            progress(double(i) / (n + 1), QCoreApplication::translate("NoteEnhancer", "Summarising part %1 of %2...").arg(i + 1).arg(n));
        QJsonObject answer = co_await ask(client, partPrompts[i], token);
        // A single part needs no merge, so its answer is left unbounded here; makeEnhancedNote
        // applies the note limits later.
        if (n > 1) {
            const QString which = QStringLiteral("part %1 of %2").arg(i + 1).arg(n);
            // The fitting's repeated token estimates run on a worker; cancellation is checked once
            // the worker's result is back.
            answer = co_await async::onWorker([answer = std::move(answer), budget, which, contextTokens] {
                return fittedOrRefused(answer, budget, which, contextTokens);
            });
            token.throwIfCancelled();
        }
        answers.push_back({i + 1, i + 1, std::move(answer)});
    }
    if (n > 1 && progress)
        progress(double(n) / (n + 1), QCoreApplication::translate("NoteEnhancer", "Combining the %1 parts into one note...").arg(n));

    // As many answers from the front as one merge request holds; the merged answer takes their
    // place until one is left.
    while (answers.size() > 1) {
        // The answers are captured by copy, because the worker reads them while this coroutine is
        // suspended.
        const MergeStep step = co_await async::onWorker([answers, n, contextTokens] { return nextMerge(answers, n, contextTokens); });
        token.throwIfCancelled();
        PartAnswer merged{answers.front().first, answers[step.take - 1].last, {}};
        merged.answer = co_await ask(client, step.prompt, token);
        answers.erase(answers.begin(), answers.begin() + std::ptrdiff_t(step.take));
        // The last merge's answer is not bounded, because nothing is merged with it.
        if (!answers.empty()) {
            const QString which = QStringLiteral("the merge of parts %1 to %2").arg(merged.first).arg(merged.last);
            merged.answer = co_await async::onWorker([answer = std::move(merged.answer), budget, which, contextTokens] {
                return fittedOrRefused(answer, budget, which, contextTokens);
            });
            token.throwIfCancelled();
        }
        // The merged answer goes back to the front, so the parts stay in order. For example, 5
        // answers with take 3 become [1-3, 4, 5].
        answers.insert(answers.begin(), std::move(merged));
    }
    co_return answers.front().answer;
}

QCoro::Task<EnhancedNote> NoteEnhancer::enhance(std::vector<Note> manualNotes, Transcript transcript,
                                                async::CancellationToken token, Progress progress)
{
    // The coroutine keeps its own shared reference to the client for all of its requests.
    std::shared_ptr<LocalLanguageModelClient> client = m_client;
    // The availability check is outside the try below, so its errors pass through unconverted.
    const LocalModelAvailability availability = co_await LocalModelAvailability::check(*client);
    token.throwIfCancelled();
    if (availability.kind() != LocalModelAvailability::Kind::available)
        throw EnhancementError::modelUnavailable();

    // The identifier is taken now, because the transcript is moved into the planning worker below.
    const QUuid meetingID = transcript.meetingID;
    QJsonObject answer;
    try {
        // A prompt that does not fit is not sent whole: a server cuts its start off unasked, or refuses it.
        const int context = co_await client->contextLength(token);
        Plan plan = co_await async::onWorker([manualNotes = std::move(manualNotes), transcript = std::move(transcript), context] {
            return planFor(manualNotes, transcript, context);
        });
        token.throwIfCancelled();
        if (plan.partPrompts.isEmpty())
            answer = co_await ask(client, std::move(plan.wholePrompt), token);
        else
            answer = co_await enhanceInParts(client, std::move(plan.partPrompts), context, token, progress);
    } catch (const LanguageModelError& error) {
        // A client timeout has its own enhancement error; every other client error becomes a
        // failed summary with the client's description.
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
    // The note is built on a worker from the last answer, and a cancellation that arrives
    // meanwhile still discards it.
    EnhancedNote note = co_await async::onWorker([answer = std::move(answer), meetingID] { return makeEnhancedNote(answer, meetingID); });
    token.throwIfCancelled();
    co_return note;
}
