/*
 * Stores Qt log messages in one list that every live LogCapture shares, guarded by a mutex, and
 * adds two test helpers. The first capture to start installs the handler; the last to end puts
 * back the handler that was there before.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

namespace {
QMutex g_mutex;
QList<LogCapture::Line> g_lines;
QtMessageHandler g_previous = nullptr;
int g_active = 0;

void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    QMutexLocker lock(&g_mutex);
    // A message with no category is stored under an empty one.
    g_lines.append({type, QByteArray(ctx.category ? ctx.category : ""), msg});
}
}  // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_mutex);
    // Only the first live capture clears the list and installs the handler. A nested capture sees
    // the lines already gathered.
    if (g_active++ == 0) {
        g_lines.clear();
        g_previous = qInstallMessageHandler(handler);
    }
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&g_mutex);
    if (--g_active == 0)
        qInstallMessageHandler(g_previous);
}

QList<LogCapture::Line> LogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

QStringList LogCapture::messages(const QByteArray& categorySuffix) const
{
    QStringList out;
    for (const Line& l : lines())
        if (l.category.endsWith("." + categorySuffix))
            out << l.message;
    return out;
}

QStringList LogCapture::messages(const QByteArray& categorySuffix, QtMsgType type) const
{
    QStringList out;
    for (const Line& l : lines())
        if (l.type == type && l.category.endsWith("." + categorySuffix))
            out << l.message;
    return out;
}

void LogCapture::clear()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}

bool writeFileOfSize(const QString& path, qint64 bytes)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'x')) == bytes;
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // The condition is checked once more after the deadline, so one met during the last sleep
        // still counts.
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
