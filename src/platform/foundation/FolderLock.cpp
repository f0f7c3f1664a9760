/*
 * Turns FileLock's single non-blocking try into a bounded wait: it retries only while another
 * holder has the lock, and records whether failing was something waiting cannot cure.
 */
#include "platform/foundation/FolderLock.h"

#include <QDeadlineTimer>
#include <QThread>

FolderLock::FolderLock(const QString& folder, QLatin1String fileName) : m_lock(folder, QString(fileName)) {}

bool FolderLock::tryLock(std::chrono::milliseconds wait)
{
    const QDeadlineTimer deadline(wait);
    for (;;) {
        const FileLock::State state = m_lock.tryLock(FileLock::processInfo());
        m_unusable = state == FileLock::State::unavailable;
        if (state != FileLock::State::heldElsewhere)
            return state == FileLock::State::held;
        if (deadline.hasExpired())
            return false;
        // Sleeps 50 ms, or what remains if less, at least 1 ms: with 30 ms left it sleeps 30.
        QThread::msleep(quint64(qMin<qint64>(50, qMax<qint64>(1, deadline.remainingTime()))));
    }
}
