#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace AppPaths {

std::optional<QString> applicationFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return std::nullopt;
    return QDir(base).filePath(QString::fromLatin1(kBundleIdentifier));
}

std::optional<QString> recordingsFolder()
{
    const auto app = applicationFolder();
    if (!app)
        return std::nullopt;
    return QDir(*app).filePath(QStringLiteral("recordings"));
}

std::optional<QString> databaseFile()
{
    const auto app = applicationFolder();
    if (!app)
        return std::nullopt;
    return QDir(*app).filePath(QStringLiteral("lirra.sqlite3"));
}

bool makePrivateFolder(const QString& path, QString* error)
{
    if (!QDir().mkpath(path)) {
        if (error)
            *error = QStringLiteral("Could not create the folder “%1”.").arg(path);
        return false;
    }
    if (::chmod(QFile::encodeName(path).constData(), S_IRWXU) != 0) {
        if (error)
            *error = QStringLiteral("Could not restrict the folder “%1”: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

}  // namespace AppPaths
