#pragma once

#include "FakeLanguageModelServer.h"

#include <QByteArray>
#include <QString>

// A loopback model server with a small context, for tests of long meetings. It counts a
// request's tokens its own way (every word and every punctuation mark is one, plus a few per
// message) and, like the servers it stands for, either drops the start of a prompt that does not
// fit and answers from the rest (Ollama), or refuses it (llama.cpp's server). Each reports its
// context the way that server does; `silent` reports none.
//
// Its "model" reads the prompt: every "Action item: ..." and "Decision: ..." sentence, and every
// "- " line under an "Action items:" or "Decisions:" heading, goes into the answer once.
class SmallContextModel {
public:
    enum class Style { ollama, ollamaWithoutContext, llamaServer, silent };

    SmallContextModel(Style style, int contextTokens);

    // A model that rambles (or a server that means harm): every answer's summary gets
    // `characters` of words after what it says, and each list item `itemCharacters`.
    void setPadding(qsizetype characters, qsizetype itemCharacters = 0);

    FakeLanguageModelServer& server() { return m_server; }
    QUrl endpoint() const { return m_server.endpoint(); }
    // Chat requests seen, and how many of them did not fit.
    int chats() const { return m_chats; }
    int overflows() const { return m_overflows; }

    static int tokens(const QString& text);

private:
    FakeLanguageModelServer::Reply chat(const QByteArray& body);

    FakeLanguageModelServer m_server{QStringLiteral("test-model")};
    Style m_style;
    int m_context;
    int m_chats = 0;
    int m_overflows = 0;
    QString m_padding;
    QString m_itemPadding;
};
