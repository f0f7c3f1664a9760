/*
 * Serves HTTP/1.1 on a loopback port the system picks. It parses each request by hand, records it
 * in m_requests, and answers with whatever Reply the current handler returns. The default handler
 * answers GET …/models with a list holding m_model, answers POST …/chat/completions with
 * chatBody(m_answer, m_finishReason), and gives 404 for anything else. A reply goes out at once,
 * after delayMs, or waits in m_held until releaseHeld(). Every sent response ends by closing the
 * connection, so each client request arrives on its own socket.
 */
#include "FakeLanguageModelServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

FakeLanguageModelServer::FakeLanguageModelServer(QString model) : m_model(std::move(model))
{
    // Port 0 lets the system choose a free port, which endpoint() and port() read back, so several
    // servers in one test never clash.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &FakeLanguageModelServer::onConnection);
    m_answer = R"({"summary":"Short.","actionItems":[],"topics":["Budget"],"decisions":[]})";
    // The lambda reads m_model, m_answer and m_finishReason when a request arrives, not when it is
    // built, so setChatAnswer after construction changes the next default reply. Paths are matched
    // by their ending, so /v1/models and /models both count.
    m_handler = [this](const Request& request) {
        Reply reply;
        if (request.method == "GET" && request.path.endsWith("/models"))
            reply.body = modelsBody({m_model});
        else if (request.method == "POST" && request.path.endsWith("/chat/completions"))
            reply.body = chatBody(m_answer, m_finishReason);
        else
            reply.status = 404;
        return reply;
    };
}

QUrl FakeLanguageModelServer::endpoint() const
{
    // Uses the numeric loopback address, not a host name; the client refuses names such as
    // localhost.
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(m_server.serverPort()));
}

void FakeLanguageModelServer::setChatAnswer(const QByteArray& content, const QByteArray& finishReason)
{
    m_answer = content;
    m_finishReason = finishReason;
}

QByteArray FakeLanguageModelServer::chatBody(const QByteArray& content, const QByteArray& finishReason)
{
    QJsonObject message{{"role", "assistant"}, {"content", QString::fromUtf8(content)}};
    QJsonObject choice{{"index", 0}, {"message", message}, {"finish_reason", QString::fromUtf8(finishReason)}};
    return QJsonDocument(QJsonObject{{"object", "chat.completion"}, {"choices", QJsonArray{choice}}}).toJson(QJsonDocument::Compact);
}

QByteArray FakeLanguageModelServer::modelsBody(const QStringList& ids)
{
    QJsonArray data;
    for (const QString& id : ids)
        data.append(QJsonObject{{"id", id}, {"object", "model"}});
    return QJsonDocument(QJsonObject{{"object", "list"}, {"data", data}}).toJson(QJsonDocument::Compact);
}

int FakeLanguageModelServer::releaseHeld()
{
    // Swapping the list out first leaves m_held empty while the sends run, so heldCount() is 0
    // afterwards and the count is exactly the replies sent, in arrival order.
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto& send : held)
        send();
    return int(held.size());
}

void FakeLanguageModelServer::onConnection()
{
    // Drains every pending connection in one signal, since several can queue before the slot runs.
    // Each socket gets its own shared buffer, captured by its readyRead lambda, so partial reads
    // accumulate across signals.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Waits for the blank line that ends the headers; headerEnd + 4 is then the first body
            // byte.
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request request;
            // Splitting on '\n' leaves a '\r' on each line, which trimmed() removes; lines with no
            // colon, or a colon first, are skipped.
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // A missing or non-numeric Content-Length counts as 0, so a GET is complete once its
            // headers are. Example: headers ending at 100 with Content-Length 20 wait until the
            // buffer holds 124 bytes.
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < headerEnd + 4 + length)
                return;
            request.body = buffer->mid(headerEnd + 4, length);
            // The buffer is reset once a request is taken, so bytes after its body are dropped;
            // the connection is closed after the reply anyway.
            buffer->clear();
            m_requests.append(request);
            const Reply reply = m_handler(request);
            // The QPointer goes null if the socket is deleted before a delayed or held send runs,
            // for example after the client disconnects; send then does nothing.
            QPointer<QTcpSocket> guard(socket);
            auto send = [guard, reply] {
                if (!guard)
                    return;
                // The reason phrase is the fixed word Status for every code; only the number
                // varies. The handler's own headers follow the fixed ones, which is how a Location
                // header reaches the client.
                QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
                head += "Content-Type: application/json\r\nConnection: close\r\n";
                head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
                for (const auto& [name, value] : reply.headers)
                    head += name + ": " + value + "\r\n";
                head += "\r\n";
                // The body is handed to the socket as it is, never copied: copying a large one
                // (tens of megabytes) held this thread, which the client under test shares, for
                // seconds on a loaded machine, past the client's own time limits.
                guard->write(head);
                guard->write(reply.body);
                guard->disconnectFromHost();
            };
            // held wins over delayMs. The timer uses the socket as its context, so it is dropped
            // if the socket goes first.
            if (reply.held)
                m_held.append(send);
            else if (reply.delayMs > 0)
                QTimer::singleShot(reply.delayMs, socket, send);
            else
                send();
        });
    }
}
