// Feeds arbitrary bytes to the reader of the language model's answers, both as a whole
// chat-completions body and as the model's content inside a well-formed one, with the meeting
// summary form. Any failure must be a clean LanguageModelError; an accepted answer must map
// onto an enhanced note within the note's limits, and bounded for a merge it must fit its share.
#include "lifecycle/NoteEnhancer.h"
#include "platform/foundation/Uuid.h"
#include "platform/llm/LanguageModelError.h"
#include "platform/llm/LocalLanguageModelClient.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

namespace {

void read(const QByteArray& body, const QJsonObject& schema)
{
    try {
        const QJsonObject answer = LocalLanguageModelClient::readAnswer(body, schema);
        const EnhancedNote note = NoteEnhancer::makeEnhancedNote(answer, QUuid());
        // The reader let it through, so the form's guides must hold.
        if (note.topics.empty() || note.topics.size() > 10 || note.actionItems.size() > 15 || note.keyDecisions.size() > 10)
            std::abort();
        if (note.summary.size() > NoteEnhancer::kMaxSummaryCharacters)
            std::abort();
        for (const ActionItem& item : note.actionItems)
            if (item.description.size() > NoteEnhancer::kMaxItemCharacters)
                std::abort();
        for (const QString& decision : note.keyDecisions)
            if (decision.size() > NoteEnhancer::kMaxItemCharacters)
                std::abort();
        for (const QString& topic : note.topics)
            if (topic.size() > NoteEnhancer::kMaxTopicCharacters)
                std::abort();
        static const int budget = NoteEnhancer::mergeAnswerBudget(1024);
        if (const auto fitted = NoteEnhancer::fittedForMerge(answer, budget); fitted && NoteEnhancer::mergeTokens(*fitted) > budget)
            std::abort();
    } catch (const LanguageModelError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QJsonObject schema = NoteEnhancer::meetingSummarySchema();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    read(bytes, schema);
    const QJsonObject message{{"role", "assistant"}, {"content", QString::fromUtf8(bytes)}};
    const QJsonObject choice{{"message", message}, {"finish_reason", "stop"}};
    read(QJsonDocument(QJsonObject{{"choices", QJsonArray{choice}}}).toJson(QJsonDocument::Compact), schema);
    return 0;
}
