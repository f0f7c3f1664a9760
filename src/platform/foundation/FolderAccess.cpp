#include "platform/foundation/FolderAccess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <vector>

namespace folderaccess {

bool isPrivateGroup(uid_t user, gid_t group)
{
    // The reentrant lookups: the updater checks its folder off the main thread.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> userBuffer(size > 0 ? std::size_t(size) : 16384);
    struct passwd account {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &account, userBuffer.data(), userBuffer.size(), &found) != 0 || !found || account.pw_gid != group)
        return false;
    size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> groupBuffer(size > 0 ? std::size_t(size) : 16384);
    struct group entry {};
    struct group* foundGroup = nullptr;
    for (int tries = 0; ::getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &foundGroup) == ERANGE && tries < 8; ++tries)
        groupBuffer.resize(groupBuffer.size() * 2);
    if (!foundGroup || qstrcmp(entry.gr_name, account.pw_name) != 0)
        return false;
    for (char** member = entry.gr_mem; member && *member; ++member) {
        if (qstrcmp(*member, account.pw_name) != 0)
            return false;
    }
    return true;
}

Fault judge(const struct stat& st, bool strict, const Owner& owner)
{
    if (S_ISLNK(st.st_mode))
        return Fault::Link;
    if (!S_ISDIR(st.st_mode))
        return Fault::NotAFolder;
    const bool ownersOwn = st.st_uid == owner.user || (st.st_uid == 0 && (owner.rootCounts || !strict));
    if (!ownersOwn)
        return Fault::OtherOwner;
    const auto usersAlone = [&](gid_t group) {
        return owner.groupIsTheUsersAlone ? owner.groupIsTheUsersAlone(group) : isPrivateGroup(owner.user, group);
    };
    const bool othersWrite = (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && !usersAlone(st.st_gid));
    if (othersWrite && (strict || !(st.st_mode & S_ISVTX)))
        return Fault::OthersCanWrite;
    return Fault::None;
}

Finding check(const QString& folder, int strictLevels, const Owner& owner)
{
    QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    for (int level = 0;; ++level) {
        const bool strict = level < strictLevels;
        if (level == strictLevels) {
            // Above the strict levels: where the path leads.
            const QString resolved = QFileInfo(at).canonicalFilePath();
            if (resolved.isEmpty())
                return {at, Fault::Missing};
            at = resolved;
        }
        struct stat st {};
        const QByteArray path = QFile::encodeName(at);
        if ((strict ? ::lstat(path.constData(), &st) : ::stat(path.constData(), &st)) != 0)
            return {at, Fault::Missing};
        if (const Fault fault = judge(st, strict, owner); fault != Fault::None)
            return {at, fault};
        if (at == QLatin1String("/"))
            return {};
        at = QFileInfo(at).path();
    }
}

QList<QByteArray> entryNames(int folderFd)
{
    // A descriptor of its own: closedir() closes it.
    const int listFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!list) {
        if (listFd >= 0)
            ::close(listFd);
        return {};
    }
    ::rewinddir(list);
    QList<QByteArray> names;
    while (const dirent* e = ::readdir(list)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(list);
    return names;
}

namespace {

// Deeper than any copy of the app or download goes; a deeper tree is left rather than walked
// with a descriptor open at every level.
constexpr int kMaxDepth = 64;

// The folder `name` of `parentFd`, opened for listing. A folder of the user's that its owner
// may not read, enter or change (an old copy can hold one, a download can unpack one) is opened
// up to its owner first: it is reached as a path descriptor (O_PATH, no link followed), so the
// change of mode goes to that very folder, and then opened through that descriptor.
int openFolderOpenedUp(int parentFd, const QByteArray& name)
{
    const int pathFd = ::openat(parentFd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (pathFd < 0)
        return -1;
    struct stat st {};
    if (::fstat(pathFd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & S_IRWXU) != S_IRWXU) {
        // fchmod() refuses a path descriptor; its /proc name reaches the same folder, never a link.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(pathFd);
        ::chmod(self.constData(), (st.st_mode & 07777) | S_IRWXU);
    }
    const int fd = ::openat(pathFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(pathFd);
    return fd;
}

bool removeTreeAt(int parentFd, const QByteArray& name, int depth)
{
    struct stat st {};
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parentFd, name.constData(), 0) == 0 || errno == ENOENT;
    if (depth >= kMaxDepth)
        return false;
    const int fd = openFolderOpenedUp(parentFd, name);
    if (fd < 0)
        return false;
    bool ok = true;
    for (const QByteArray& entry : entryNames(fd))
        ok = removeTreeAt(fd, entry, depth + 1) && ok;
    ::close(fd);
    return ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0 && ok;
}

}  // namespace

bool removeTree(int parentFd, const QByteArray& name)
{
    return removeTreeAt(parentFd, name, 0);
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISREG(mode))
        return QStringLiteral("a file");
    return QStringLiteral("something other than a file");
}

bool setAside(int folderFd, const QByteArray& name, QByteArray* movedTo)
{
    const QByteArray base =
        name + ".set-aside-" + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    for (int n = 1; n < 100; ++n) {
        const QByteArray target = n == 1 ? base : base + '-' + QByteArray::number(n);
        // renameat2(RENAME_NOREPLACE): an entry already of that name is never replaced.
        if (::renameat2(folderFd, name.constData(), folderFd, target.constData(), RENAME_NOREPLACE) == 0) {
            if (movedTo)
                *movedTo = target;
            return true;
        }
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without RENAME_NOREPLACE: a link to the new name fails when it is taken,
        // but folders cannot be linked; look first, then rename.
        struct stat st {};
        if (::fstatat(folderFd, target.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (::renameat(folderFd, name.constData(), folderFd, target.constData()) != 0)
            return false;
        if (movedTo)
            *movedTo = target;
        return true;
    }
    errno = EEXIST;
    return false;
}

std::optional<QByteArray> readRegularFile(int folderFd, const QByteArray& name, qint64 limit, bool followLink)
{
    const int fd = ::openat(folderFd, name.constData(),
                            O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(std::clamp<qint64>(std::min<qint64>(limit, st.st_size), 0, 64 * 1024 * 1024)));
    qint64 done = 0;
    // A file that grew since fstat() is read only up to what was allotted; one that shrank ends early.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(qsizetype(done));
    return bytes;
}

}  // namespace folderaccess
