#include "app/InstanceLock.h"

#include "platform/foundation/AppPaths.h"

#include <QDir>

InstanceLock::InstanceLock(const QString& filePath) : m_path(filePath), m_file(filePath)
{
    // Held for as long as the app runs: only a holder that is gone makes it stale.
    m_file.setStaleLockTime(0);
}

InstanceLock::State InstanceLock::acquire(std::chrono::milliseconds wait)
{
    if (m_file.isLocked())
        return State::held;
    m_error.clear();
    if (m_file.tryLock(wait))
        return State::held;
    switch (m_file.error()) {
    case QLockFile::LockFailedError:
        return State::heldElsewhere;
    case QLockFile::PermissionError:
        m_error = QStringLiteral("no permission to create %1").arg(m_path);
        return State::unavailable;
    case QLockFile::NoError:
    case QLockFile::UnknownError:
        break;
    }
    m_error = QStringLiteral("%1 could not be created").arg(m_path);
    return State::unavailable;
}

std::optional<InstanceLock::Holder> InstanceLock::holder() const
{
    Holder holder;
    if (!m_file.getLockInfo(&holder.pid, &holder.hostname, &holder.appname))
        return std::nullopt;
    return holder;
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
