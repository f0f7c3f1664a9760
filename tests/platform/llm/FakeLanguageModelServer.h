#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>

// A small chat-completions server on 127.0.0.1 for tests: records every request it receives
// and answers each with what the test's handler returns (after an optional delay).
class FakeLanguageModelServer : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;
        // Kept back until releaseHeld(): a model that is still thinking, for as long as the
        // test wants.
        bool held = false;
    };
    using Handler = std::function<Reply(const Request&)>;

    // By default GET /v1/models lists `model` and chat requests get `chatBody(answer)`.
    explicit FakeLanguageModelServer(QString model = QStringLiteral("test-model"));

    QUrl endpoint() const;  // http://127.0.0.1:<port>/v1
    quint16 port() const { return m_server.serverPort(); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setChatAnswer(const QByteArray& content, const QByteArray& finishReason = "stop");
    const QList<Request>& requests() const { return m_requests; }
    // Sends the held replies, oldest first; how many there were.
    int releaseHeld();
    int heldCount() const { return int(m_held.size()); }

    // A chat-completions body whose first choice carries `content`.
    static QByteArray chatBody(const QByteArray& content, const QByteArray& finishReason = "stop");
    static QByteArray modelsBody(const QStringList& ids);

private:
    void onConnection();

    QTcpServer m_server;
    QString m_model;
    QByteArray m_answer;
    QByteArray m_finishReason = "stop";
    Handler m_handler;
    QList<Request> m_requests;
    QList<std::function<void()>> m_held;
};
