#include "platform/foundation/FileLock.h"

#include "platform/foundation/FolderAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSysInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFileLock, "com.taldrix.lirra-notes.FileLock", QtInfoMsg)

namespace {

QString describeErrno(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A taker races at most a few holders letting go or things being put at the name: after that
// many turns something keeps changing the folder, and the lock is not made.
constexpr int kAttempts = 8;

}  // namespace

FileLock::FileLock(const QString& folder, const QString& fileName)
    : m_folder(folder), m_name(QFile::encodeName(fileName))
{
}

FileLock::~FileLock()
{
    unlock();
}

QString FileLock::filePath() const
{
    return QDir(m_folder).filePath(QFile::decodeName(m_name));
}

int FileLock::openFolder() const
{
    return ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

FileLock::State FileLock::tryLock(const QByteArray& info, int folderFd)
{
    if (m_fd >= 0)
        return State::held;
    m_error.clear();
    const int dir = folderFd >= 0 ? ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0) : openFolder();
    if (dir < 0) {
        m_error = QStringLiteral("the folder “%1” cannot be opened: %2").arg(m_folder, describeErrno(errno));
        return State::unavailable;
    }
    const auto fail = [&](const QString& error) {
        ::close(dir);
        m_error = error;
        return State::unavailable;
    };
    const auto moveAside = [&](const QString& what) {
        QByteArray movedTo;
        if (!folderaccess::setAside(dir, m_name, &movedTo)) {
            m_error = QStringLiteral("%1 is at the lock's place, “%2”, and cannot be moved aside: %3")
                          .arg(what, filePath(), describeErrno(errno));
            return false;
        }
        qCWarning(lcFileLock).noquote() << QStringLiteral("%1 was at the lock's place, “%2”: it is kept as “%3”")
                                               .arg(what, filePath(), QFile::decodeName(movedTo));
        return true;
    };

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        struct stat there {};
        if (::fstatat(dir, m_name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(there.st_mode)) {
            if (!moveAside(folderaccess::kindOf(there.st_mode)))
                return fail(m_error);
            continue;
        }
        const int fd = ::openat(dir, m_name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                                S_IRUSR | S_IWUSR);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            // Something else came to the name meanwhile (the next turn moves it aside).
            if (error == ELOOP || error == EISDIR || error == ENXIO || error == ENOTDIR || error == EWOULDBLOCK)
                continue;
            // A file there that this user may not write (another user's, or one made read-only):
            // no holder could have opened it for its lock.
            if ((error == EACCES || error == EPERM)
                && ::fstatat(dir, m_name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
                if (!moveAside(QStringLiteral("A file this user cannot write")))
                    return fail(m_error);
                continue;
            }
            return fail(QStringLiteral("the lock file “%1” cannot be made: %2").arg(filePath(), describeErrno(error)));
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EINTR)
                continue;
            if (error == EWOULDBLOCK) {
                ::close(dir);
                return State::heldElsewhere;
            }
            return fail(QStringLiteral("the lock file “%1” cannot be locked: %2").arg(filePath(), describeErrno(error)));
        }
        // A holder that let go just before removed the file it had: this lock is on that removed
        // file, and the name belongs to whoever made the next one.
        if (::fstatat(dir, m_name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_dev != opened.st_dev
            || there.st_ino != opened.st_ino) {
            ::close(fd);
            continue;
        }
        // What an earlier holder left (a whole file of it, possibly) goes; this one's own lines
        // come instead. A failed write leaves the lock held: the text is information only.
        if (::ftruncate(fd, 0) != 0 || (!info.isEmpty() && ::pwrite(fd, info.constData(), std::size_t(info.size()), 0) != info.size()))
            qCWarning(lcFileLock).noquote() << QStringLiteral("The lock file “%1” is held, but what holds it cannot be "
                                                              "written into it: %2")
                                                   .arg(filePath(), describeErrno(errno));
        m_fd = fd;
        m_folderFd = dir;
        m_device = opened.st_dev;
        m_inode = opened.st_ino;
        return State::held;
    }
    return fail(QStringLiteral("the lock file “%1” kept changing while it was taken").arg(filePath()));
}

void FileLock::unlock()
{
    if (m_fd < 0)
        return;
    struct stat there {};
    if (::fstatat(m_folderFd, m_name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == m_device
        && there.st_ino == m_inode)
        ::unlinkat(m_folderFd, m_name.constData(), 0);
    ::close(m_fd);  // the lock goes with the last descriptor of its open file
    ::close(m_folderFd);
    m_fd = -1;
    m_folderFd = -1;
}

bool FileLock::fileExists() const
{
    struct stat st {};
    return ::lstat(QFile::encodeName(filePath()).constData(), &st) == 0;
}

std::optional<QByteArray> FileLock::readInfo(qint64 limit) const
{
    const int dir = m_folderFd >= 0 ? ::fcntl(m_folderFd, F_DUPFD_CLOEXEC, 0) : openFolder();
    if (dir < 0)
        return std::nullopt;
    auto bytes = folderaccess::readRegularFile(dir, m_name, limit);
    ::close(dir);
    return bytes;
}

QByteArray FileLock::processInfo()
{
    // The program's name as QLockFile finds it for a process: the file name of /proc/<pid>/exe.
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    const QByteArray program = n > 0 ? QFileInfo(QFile::decodeName(QByteArray(exe, int(n)))).fileName().toUtf8() : QByteArray();
    return QByteArray::number(qint64(::getpid())) + '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8() + '\n'
        + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
}

std::optional<FileLock::Holder> FileLock::parseInfo(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    // The other lines are shown to a person: bounded, and without control characters.
    const auto line = [&](int i) {
        QString text = QString::fromUtf8(lines.value(i).left(256)).trimmed();
        for (QChar& c : text) {
            if (!c.isPrint())
                c = u'?';
        }
        return text;
    };
    return Holder{pid, line(1), line(2)};
}
