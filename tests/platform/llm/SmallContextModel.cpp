/*
 * A fake chat-model server with a small context window, for testing long meetings. The constructor
 * installs a request handler on the owned FakeLanguageModelServer. The handler answers model
 * listing for every style, answers the context query only for the style that owns it, and sends
 * each chat completion to chat(). chat() counts the prompt with tokens(), then either refuses an
 * oversized prompt or cuts its start. It then builds a JSON answer from the action items and
 * decisions it finds in what is left, with any padding set by setPadding() appended.
 */
#include "SmallContextModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Added once for the system message and once for the user message. For example, "Hi." (2 tokens)
// with "Hello there" (2 tokens) counts as 2 + 2 + 8 = 12.
constexpr int kTokensPerMessage = 4;

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Trims the text first, so duplicates are compared without surrounding spaces. It skips empty
// text, text already in the list, and anything past the limit, so the earliest items win.
void addOnce(QJsonArray& list, const QString& text, int limit)
{
    const QString item = text.trimmed();
    if (item.isEmpty() || list.contains(item) || list.size() >= limit)
        return;
    list.append(item);
}

}  // namespace

// The ollamaWithoutContext style gets the same show reply without a num_ctx line. The silent style
// gets 404 from both /api/show and /props, so it reports no context at all. Chat requests are
// served for every style.
SmallContextModel::SmallContextModel(Style style, int contextTokens) : m_style(style), m_context(contextTokens)
{
    m_server.setHandler([this](const FakeLanguageModelServer::Request& request) {
        FakeLanguageModelServer::Reply reply;
        const bool ollama = m_style == Style::ollama || m_style == Style::ollamaWithoutContext;
        if (request.method == "GET" && request.path.endsWith("/models")) {
            reply.body = FakeLanguageModelServer::modelsBody({QStringLiteral("test-model")});
        } else if (request.method == "POST" && request.path == "/api/show" && ollama) {
            QJsonObject show{{"model_info", QJsonObject{{"general.architecture", "llama"}, {"llama.context_length", 131072}}}};
            show.insert("parameters", m_style == Style::ollama
                                          ? QStringLiteral("num_ctx                        %1\nstop                           \"<|eot_id|>\"").arg(m_context)
                                          : QStringLiteral("stop                           \"<|eot_id|>\""));
            reply.body = json(show);
        } else if (request.method == "GET" && request.path == "/props" && m_style == Style::llamaServer) {
            reply.body = json(QJsonObject{{"default_generation_settings", QJsonObject{{"n_ctx", m_context}, {"temperature", 0.8}}},
                                          {"total_slots", 1}});
        } else if (request.method == "POST" && request.path.endsWith("/chat/completions")) {
            reply = chat(request.body);
        } else {
            reply.status = 404;
            reply.body = R"({"error":"not found"})";
        }
        return reply;
    });
}

namespace {

// Repeats the phrase and cuts it to the exact length. For 30 characters: 30 / 27 + 1 = 2 copies
// (54 characters), then the first 30 are kept. Zero or less gives an empty string, which turns
// that padding off.
QString words(qsizetype characters)
{
    if (characters <= 0)
        return QString();
    const QString word = QStringLiteral(" lorem ipsum dolor sit amet");
    return word.repeated(characters / word.size() + 1).left(characters);
}

}  // namespace

void SmallContextModel::setPadding(qsizetype characters, qsizetype itemCharacters)
{
    m_padding = words(characters);
    m_itemPadding = words(itemCharacters);
}

// Each run of word characters counts as one token, and so does each single character that is
// neither a word character nor a space. For example, "Action item: ship it." gives Action, item,
// :, ship, it, . = 6.
int SmallContextModel::tokens(const QString& text)
{
    static const QRegularExpression pieces(QStringLiteral("\\w+|[^\\w\\s]"), QRegularExpression::UseUnicodePropertiesOption);
    int n = 0;
    for (auto it = pieces.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

FakeLanguageModelServer::Reply SmallContextModel::chat(const QByteArray& body)
{
    ++m_chats;
    // Only the first two messages are read, as system and user. A body without messages gives
    // empty text for both, so used comes out as 8.
    const QJsonArray messages = QJsonDocument::fromJson(body).object().value("messages").toArray();
    const QString system = messages.at(0).toObject().value("content").toString();
    QString user = messages.at(1).toObject().value("content").toString();
    const int used = tokens(system) + tokens(user) + 2 * kTokensPerMessage;
    if (used > m_context) {
        ++m_overflows;
        if (m_style == Style::llamaServer) {
            FakeLanguageModelServer::Reply refused;
            refused.status = 400;
            refused.body = json(QJsonObject{{"error", QJsonObject{{"code", 400},
                                                                  {"message", "the request exceeds the available context size, try increasing it"},
                                                                  {"type", "exceed_context_size_error"},
                                                                  {"n_prompt_tokens", used},
                                                                  {"n_ctx", m_context}}}});
            return refused;
        }
        // The start of the prompt goes, silently: the model sees only its end.
        const QStringList words = user.split(QLatin1Char(' '));
        // Words are dropped from the front of the user text until the whole estimate, with the
        // system message and overhead still included, fits. With context 10, used 13 and one-token
        // words "a b c d e", three words go and kept ends at 10. If every word goes, the user text
        // is empty.
        int kept = used;
        qsizetype first = 0;
        while (first < words.size() && kept > m_context)
            kept -= tokens(words[first++]);
        user = words.mid(first).join(QLatin1Char(' '));
    }

    QJsonArray actionItems, decisions;
    // Each capture stops at the first period, so "Decision: use Qt 6.5." yields "use Qt 6".
    static const QRegularExpression action(QStringLiteral("Action item: ([^.]*)\\."));
    static const QRegularExpression decision(QStringLiteral("Decision: ([^.]*)\\."));
    for (auto it = action.globalMatch(user); it.hasNext();)
        addOnce(actionItems, it.next().captured(1), 15);
    for (auto it = decision.globalMatch(user); it.hasNext();)
        addOnce(decisions, it.next().captured(1), 10);
    // Sentence matches are added before list lines, so they come first, and an item found in both
    // forms appears once. A section stays open only across consecutive "- " lines; any other line,
    // a blank one included, closes it.
    QJsonArray* section = nullptr;
    for (const QString& line : user.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("Action items:"))
            section = &actionItems;
        else if (line == QLatin1String("Decisions:"))
            section = &decisions;
        else if (section && line.startsWith(QLatin1String("- ")))
            addOnce(*section, line.mid(2), section == &actionItems ? 15 : 10);
        else
            section = nullptr;
    }
    // Padding is added after the limits and the duplicate checks, so those are judged on the bare
    // text.
    if (!m_itemPadding.isEmpty()) {
        for (QJsonArray* list : {&actionItems, &decisions}) {
            for (qsizetype i = 0; i < list->size(); ++i)
                (*list)[i] = (*list)[i].toString() + m_itemPadding;
        }
    }
    // The word count is taken from the user text after any cut, so a prompt that was shortened
    // reports fewer words.
    const QJsonObject answer{{"summary", QStringLiteral("A meeting of %1 words.").arg(tokens(user)) + m_padding},
                             {"actionItems", actionItems},
                             {"topics", QJsonArray{"Planning"}},
                             {"decisions", decisions}};
    FakeLanguageModelServer::Reply reply;
    reply.body = FakeLanguageModelServer::chatBody(json(answer));
    return reply;
}
