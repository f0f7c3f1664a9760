#include "platform/foundation/FolderAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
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

bool removeTreeAt(int parentFd, const QByteArray& name, int depth)
{
    struct stat st {};
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parentFd, name.constData(), 0) == 0 || errno == ENOENT;
    if (depth >= kMaxDepth)
        return false;
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A folder of the user's that its owner may not change (an old copy can hold one) is opened
    // up to its owner first, so that what is in it can go.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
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

}  // namespace folderaccess
