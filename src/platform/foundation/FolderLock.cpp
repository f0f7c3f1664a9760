#include "platform/foundation/FolderLock.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

FolderLock::FolderLock(const QString& folder, QLatin1String fileName)
    : m_path(QDir(folder).filePath(fileName))
    , m_file(m_path)
{
    // A holder is judged by whether it still runs, never by the age of its hold.
    m_file.setStaleLockTime(0);
}

bool FolderLock::tryLock(std::chrono::milliseconds wait)
{
    return m_file.tryLock(int(wait.count()));
}

bool FolderLock::unusable() const
{
    return m_file.error() == QLockFile::PermissionError || m_file.error() == QLockFile::UnknownError;
}

bool FolderLock::fileExists() const
{
    struct stat st {};
    return ::lstat(QFile::encodeName(m_path).constData(), &st) == 0;
}
