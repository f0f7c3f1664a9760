/*
 * Serves one fixed body over HTTP on a loopback port so tests can drive a downloader through
 * success and failure cases. Each accepted socket collects request bytes until the headers end,
 * then gets the reply chosen by the public `mode` field, which the test may change between
 * requests. `requests` counts the answered requests and `lastPath` holds the path of the latest
 * one. Sockets are children of the server object and are deleted with it.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

// A one-file HTTP server on 127.0.0.1, living on the test's main thread.
class ModelServer : public QObject {
public:
    enum class Mode { Serve, NotFound, Truncate, WrongBytes, Stall, Slow, RedirectAway, Oversize };

    explicit ModelServer(QByteArray body) : m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
    }

    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/models").arg(m_server.serverPort())); }
    Mode mode = Mode::Serve;
    int requests = 0;
    QByteArray lastPath;

private:
    void answer(QTcpSocket* socket)
    {
        // Bytes collect per socket, so a request that arrives in several reads is answered once,
        // after the blank line that ends its headers.
        m_pending[socket] += socket->readAll();
        if (!m_pending[socket].contains("\r\n\r\n"))
            return;
        // take() drops the entry, so any later bytes on this socket start a new request.
        const QByteArray request = m_pending.take(socket);
        // From "GET /models/x HTTP/1.1" the second space-separated field is "/models/x"; with no
        // space, value(1) is empty.
        lastPath = request.split(' ').value(1);
        ++requests;
        auto header = [](int status, qint64 length, const QByteArray& extra = {}) {
            return QByteArray("HTTP/1.1 ") + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(length)
                + "\r\nConnection: close\r\n" + extra + "\r\n";
        };
        switch (mode) {
        case Mode::Serve:
            socket->write(header(200, m_body.size()) + m_body);
            break;
        case Mode::NotFound:
            socket->write(header(404, 9) + "not found");
            break;
        case Mode::Truncate:
            // The header promises the whole body but only half is sent before the close: for 1000
            // bytes, 500 arrive.
            socket->write(header(200, m_body.size()) + m_body.left(m_body.size() / 2));
            break;
        case Mode::WrongBytes: {
            QByteArray other = m_body;
            // XOR with 0x5a changes the middle byte while keeping the length, so only a content
            // check can tell.
            other[other.size() / 2] = char(other[other.size() / 2] ^ 0x5a);
            socket->write(header(200, other.size()) + other);
            break;
        }
        case Mode::Oversize:
            // The declared length matches the doubled body, so the reply is well formed, only
            // larger.
            socket->write(header(200, m_body.size() * 2) + m_body + m_body);
            break;
        case Mode::Stall:
            return;  // never answers
        case Mode::RedirectAway:
            socket->write(header(302, 0, "Location: http://example.com/ggml-test.bin\r\n"));
            break;
        case Mode::Slow: {
            // The body in ten pieces, 60 ms apart, so that a second loader arrives mid-download.
            socket->write(header(200, m_body.size()));
            // Parented to the socket, so the timer is deleted with it.
            auto* timer = new QTimer(socket);
            // The offset is shared so each timeout call continues where the previous one stopped.
            auto sent = std::make_shared<qint64>(0);
            connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent] {
                // For 1000 bytes the step is 101, and ten ticks reach 1010 ≥ 1000; the last mid()
                // returns the remaining 91.
                const qint64 step = m_body.size() / 10 + 1;
                socket->write(m_body.mid(*sent, step));
                *sent += step;
                if (*sent >= m_body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(60);
            // Returning here skips the disconnect below; the timer closes the socket once
            // everything is sent.
            return;
        }
        }
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_body;
    QHash<QTcpSocket*, QByteArray> m_pending;
};
