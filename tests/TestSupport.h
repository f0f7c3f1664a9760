#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

// Collects every log message while alive (and still forwards nothing to stderr), so tests can
// assert the exact lines a component writes.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QByteArray category;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Line> lines() const;
    // Messages of one category (its last component, e.g. "Database"), optionally one type.
    QStringList messages(const QByteArray& categorySuffix) const;
    QStringList messages(const QByteArray& categorySuffix, QtMsgType type) const;
    void clear();
};

// Spins the event loop until pred() holds or the timeout passes; returns pred().
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// Writes a file of `bytes` bytes at `path`, making its folders first; whether it was written.
bool writeFileOfSize(const QString& path, qint64 bytes);
