#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const QByteArray encoded = QFile::encodeName(path);
    // A link in the folder's place would carry the app's files (and this mode change) elsewhere.
    struct stat st {};
    if (::lstat(encoded.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (error)
            *error = QStringLiteral("The folder “%1” is a symbolic link; the app keeps its data only in a folder of its own.").arg(path);
        return false;
    }
    if (!QDir().mkpath(path)) {
        if (error)
            *error = QStringLiteral("Could not create the folder “%1”.").arg(path);
        return false;
    }
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fchmod(fd, S_IRWXU) != 0) {
        const int failure = errno;
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = QStringLiteral("Could not restrict the folder “%1”: %2").arg(path, QString::fromLocal8Bit(std::strerror(failure)));
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace AppPaths
