#include "AppPaths.h"

#include "platform/foundation/FolderAccess.h"
#include "platform/foundation/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppPaths {

namespace {

QString describeErrno(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString linkRefusal(const QString& path)
{
    return QStringLiteral("The folder “%1” is a symbolic link; the app keeps its data only in a folder of its own.").arg(path);
}

bool isDirectory(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// How a folder is reached: `base` is opened as the user's (links followed); each of `steps`
// below it is the app's to create and is opened without following a link. Steps from
// `tightenFrom` on are always tightened to 0700; earlier ones only when the walk made them.
struct Route {
    QString base;
    QStringList steps;
    qsizetype tightenFrom = 0;
};

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The deepest existing folder at or above `path` (links followed: only the user's levels are
// looked up this way), never deeper than `path`.
QString existingAncestor(QString path)
{
    while (!path.isEmpty() && path != QLatin1String("/") && !isDirectory(path))
        path = QFileInfo(path).path();
    return path.isEmpty() ? QStringLiteral("/") : path;
}

QStringList stepsBetween(const QString& base, const QString& path)
{
    if (path == base)
        return {};
    const QString rest = base == QLatin1String("/") ? path.mid(1) : path.mid(base.size() + 1);
    return rest.split(u'/', Qt::SkipEmptyParts);
}

Route routeTo(const QString& path, bool create)
{
    Route route;
    const QString target = cleanAbsolute(path);
    const auto app = applicationFolder();
    const QString appFolder = app ? cleanAbsolute(*app) : QString();
    if (!appFolder.isEmpty() && (target == appFolder || target.startsWith(appFolder + u'/'))) {
        // Inside the app's folder: everything from the app folder down is the app's.
        const QString userFolder = QFileInfo(appFolder).path();
        route.base = create ? existingAncestor(userFolder) : userFolder;
        const QStringList toUser = stepsBetween(route.base, userFolder);
        route.steps = toUser + stepsBetween(userFolder, target);
        route.tightenFrom = toUser.size();
        return route;
    }
    // Elsewhere: the folders that exist above the target are the caller's; the target itself
    // and any folder made on the way are the app's.
    const QString parent = QFileInfo(target).path();
    route.base = create ? existingAncestor(parent) : parent;
    route.steps = stepsBetween(route.base, target);
    route.tightenFrom = route.steps.size() - 1;
    return route;
}

int walk(const Route& route, bool create, QString* error)
{
    int fd = ::open(QFile::encodeName(route.base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int failure = errno;
        setError(error, QStringLiteral("Could not open the folder “%1”: %2").arg(route.base, describeErrno(failure)));
        errno = failure;
        return -1;
    }
    QString reached = route.base == QLatin1String("/") ? QString() : route.base;
    for (qsizetype i = 0; i < route.steps.size(); ++i) {
        const QByteArray name = QFile::encodeName(route.steps.at(i));
        reached += u'/' + route.steps.at(i);
        bool made = false;
        if (create) {
            if (::mkdirat(fd, name.constData(), S_IRWXU) == 0) {
                made = true;
            } else if (errno != EEXIST) {
                const int failure = errno;
                ::close(fd);
                setError(error, QStringLiteral("Could not create the folder “%1”: %2").arg(reached, describeErrno(failure)));
                errno = failure;
                return -1;
            }
        }
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int failure = errno;
            struct stat st {};
            const bool isLink = ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            ::close(fd);
            if (isLink)
                setError(error, linkRefusal(reached));
            else
                setError(error, (create ? QStringLiteral("Could not create the folder “%1”: %2")
                                        : QStringLiteral("Could not open the folder “%1”: %2"))
                                    .arg(reached, describeErrno(failure)));
            errno = isLink ? ELOOP : failure;
            return -1;
        }
        ::close(fd);
        fd = next;
        // A folder already owner-only is left as it is: a read-only data folder is still read.
        struct stat st {};
        const bool tight = ::fstat(fd, &st) == 0 && (st.st_mode & 07777) == S_IRWXU;
        if (create && (made || i >= route.tightenFrom) && !tight && ::fchmod(fd, S_IRWXU) != 0) {
            const int failure = errno;
            ::close(fd);
            setError(error, QStringLiteral("Could not restrict the folder “%1”: %2").arg(reached, describeErrno(failure)));
            errno = failure;
            return -1;
        }
    }
    return fd;
}

// The bytes of the files below the open folder `fd`, which this takes over and closes.
qint64 bytesBelow(int fd, int depth)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    qint64 total = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone meanwhile
        if (S_ISREG(st.st_mode)) {
            total += st.st_size;
        } else if (S_ISDIR(st.st_mode) && depth < 64) {
            const int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                total += bytesBelow(sub, depth + 1);
        }
    }
    ::closedir(dir);
    return total;
}

}  // namespace

std::optional<qint64> storedBytes(const QString& folder)
{
    const int fd = openPrivateFolder(folder, false);
    if (fd < 0)
        return std::nullopt;
    return bytesBelow(fd, 0);
}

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

int openPrivateFolder(const QString& path, bool create, QString* error)
{
    if (path.isEmpty()) {
        setError(error, QStringLiteral("No folder was given."));
        errno = ENOENT;
        return -1;
    }
    return walk(routeTo(path, create), create, error);
}

bool makePrivateFolder(const QString& path, QString* error)
{
    const int fd = openPrivateFolder(path, true, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool makeSettingsFilePrivate(const QString& fileName, QString* error)
{
    if (fileName.isEmpty())
        return true;  // a settings object without a file (tests' in-memory formats)
    const QString folder = QFileInfo(cleanAbsolute(fileName)).path();
    struct stat st {};
    const QByteArray encodedFolder = QFile::encodeName(folder);
    if (::lstat(encodedFolder.constData(), &st) != 0) {
        // Not there yet: the app makes it, owner-only, with any missing parent.
        const int fd = walk(routeTo(folder, true), true, error);
        if (fd < 0)
            return false;
        ::close(fd);
    } else if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
        // The folder looked at is the one changed: opened without following a link, and the
        // same folder (device and inode) as the one looked at, or left alone.
        const int fd = ::open(encodedFolder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened {};
        if (fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino
            && (opened.st_mode & 07777) != S_IRWXU)
            ::fchmod(fd, S_IRWXU);
        if (fd >= 0)
            ::close(fd);
    }
    const QByteArray file = QFile::encodeName(cleanAbsolute(fileName));
    if (::lstat(file.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return true;  // a linked settings file is the user's arrangement
    // Without blocking: a named pipe put there meanwhile is not waited on, nor changed.
    const int fd = ::open(file.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
    struct stat opened {};
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))) {
        ::close(fd);
        setError(error, QStringLiteral("The settings file “%1” is not a file.").arg(fileName));
        return false;
    }
    if (fd < 0 || ((opened.st_mode & 07777) != (S_IRUSR | S_IWUSR) && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)) {
        const int failure = errno;
        if (fd >= 0)
            ::close(fd);
        setError(error, QStringLiteral("Could not restrict the settings file “%1”: %2").arg(fileName, describeErrno(failure)));
        return false;
    }
    ::close(fd);
    return true;
}

namespace {

// Moves the entry aside when `unfit` says so of what is there; logs what it did.
void setAsideIf(int folderFd, const QString& folder, const QByteArray& name, const QString& what)
{
    QByteArray movedTo;
    const QString path = QDir(folder).filePath(QFile::decodeName(name));
    if (folderaccess::setAside(folderFd, name, &movedTo))
        qCWarning(lcApp).noquote() << QStringLiteral("%1 was where the app keeps “%2”: it is kept as “%3”, and the app goes "
                                                     "on without it")
                                          .arg(what, path, QFile::decodeName(movedTo));
    else
        qCWarning(lcApp).noquote() << QStringLiteral("%1 is where the app keeps “%2”, and cannot be moved aside: %3")
                                          .arg(what, path, describeErrno(errno));
}

}  // namespace

void setAsideUnfitSettingsFiles()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return;
    const QString identifier = QString::fromLatin1(kBundleIdentifier);
    // QSettings("com.taldrix.lirra-notes", "lirra-notes") reads both of these.
    const struct {
        QString folder;
        QString name;
    } files[] = {{QDir(config).filePath(identifier), QStringLiteral("lirra-notes.conf")},
                 {config, identifier + QStringLiteral(".conf")}};
    for (const auto& file : files) {
        // The folders are the user's (a link among them is the user's arrangement).
        const int folderFd = ::open(QFile::encodeName(file.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0)
            continue;
        const QByteArray name = QFile::encodeName(file.name);
        struct stat entry {};
        if (::fstatat(folderFd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
            // A link to a settings file is followed, as QSettings follows it; what it leads to counts.
            struct stat target = entry;
            const bool reached = !S_ISLNK(entry.st_mode) || ::fstatat(folderFd, name.constData(), &target, 0) == 0;
            if (reached && !S_ISREG(target.st_mode))
                setAsideIf(folderFd, file.folder, name, folderaccess::kindOf(target.st_mode));
            else if (reached && target.st_size > kMaxSettingsFileBytes)
                setAsideIf(folderFd, file.folder, name,
                           QStringLiteral("A file of %1 bytes").arg(qint64(target.st_size)));
        }
        ::close(folderFd);
    }
}

bool setAsideUnlessRegular(int folderFd, const QByteArray& name, QString* error)
{
    struct stat st {};
    // A link is left where it is: the store refuses it and says so (it may lead to the meetings).
    if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        return true;
    QByteArray movedTo;
    if (!folderaccess::setAside(folderFd, name, &movedTo)) {
        setError(error, QStringLiteral("%1 is at “%2” and cannot be moved aside: %3")
                            .arg(folderaccess::kindOf(st.st_mode), QFile::decodeName(name), describeErrno(errno)));
        return false;
    }
    qCWarning(lcApp).noquote() << QStringLiteral("%1 was where the app keeps “%2”: it is kept as “%3”")
                                      .arg(folderaccess::kindOf(st.st_mode), QFile::decodeName(name), QFile::decodeName(movedTo));
    return true;
}

}  // namespace AppPaths
