/*
 * Takes and reads the per-user lock file through FileLock, trying again while another process
 * holds it. acquire opens the lock's folder afresh on each try and hands that descriptor to
 * tryLock. holder reads back what the current holder wrote into the file. applicationLockPath
 * finds the data folder and makes it if needed.
 */
#include "app/InstanceLock.h"

#include "platform/foundation/AppPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

InstanceLock::InstanceLock(const QString& filePath)
    : m_path(filePath), m_lock(QFileInfo(filePath).path(), QFileInfo(filePath).fileName())
{
}

InstanceLock::State InstanceLock::acquire(std::chrono::milliseconds wait)
{
    if (m_lock.isLocked())
        return State::held;
    m_error.clear();
    const QDeadlineTimer deadline(wait);
    for (;;) {
        // The folder as the app's own folders are reached: no link followed in it.
        QString error;
        // The folder is reopened on each try and closed right after tryLock, so no descriptor is
        // kept between tries. A folder that cannot be opened ends the wait as unavailable, with
        // its reason.
        const int folder = AppPaths::openPrivateFolder(QFileInfo(m_path).path(), false, &error);
        if (folder < 0) {
            m_error = error;
            return State::unavailable;
        }
        const FileLock::State state = m_lock.tryLock(FileLock::processInfo(), folder);
        ::close(folder);
        switch (state) {
        case FileLock::State::held:
            return State::held;
        case FileLock::State::unavailable:
            m_error = m_lock.errorText();
            return State::unavailable;
        case FileLock::State::heldElsewhere:
            break;
        }
        // A zero wait makes exactly one try.
        if (deadline.hasExpired())
            return State::heldElsewhere;
        // Sleeps between 1 and 50 ms. With 120 ms left it sleeps 50; with 20 ms left it sleeps 20.
        QThread::msleep(quint64(qMin<qint64>(50, qMax<qint64>(1, deadline.remainingTime()))));
    }
}

std::optional<InstanceLock::Holder> InstanceLock::holder() const
{
    const auto text = m_lock.readInfo();
    return text ? FileLock::parseInfo(*text) : std::nullopt;
}

std::optional<QString> InstanceLock::applicationLockPath(QString* error)
{
    const auto folder = AppPaths::applicationFolder();
    if (!folder) {
        if (error)
            *error = QStringLiteral("no application data folder is available");
        return std::nullopt;
    }
    if (!AppPaths::makePrivateFolder(*folder, error))
        return std::nullopt;
    return QDir(*folder).filePath(QStringLiteral("lirra-notes.lock"));
}
