#include "RecordingFiles.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RecordingFiles {

namespace {

// The recordings folder, opened without following a link at its own name or the app folder's:
// a folder that was replaced by a link must not lead a delete elsewhere. -1 when missing or
// refused.
int openFolder()
{
    const auto folder = AppPaths::recordingsFolder();
    if (!folder)
        return -1;
    return AppPaths::openPrivateFolder(*folder, false);
}

struct Folder {
    int fd = openFolder();
    ~Folder()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

bool namesEntryInFolder(const QString& path)
{
    const auto folder = AppPaths::recordingsFolder();
    if (!folder || folder->isEmpty())
        return false;
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return false;
    const QStringView name = QStringView(path).mid(slash + 1);
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    return QStringView(path).left(slash) == *folder;
}

QString entryName(const QUuid& meetingID, const std::optional<QString>& storedPath)
{
    if (storedPath && namesEntryInFolder(*storedPath))
        return storedPath->mid(storedPath->lastIndexOf(u'/') + 1);
    return Uuid::toText(meetingID) + QStringLiteral(".m4a");
}

std::optional<QString> entryPath(const QUuid& meetingID, const std::optional<QString>& storedPath)
{
    const auto folder = AppPaths::recordingsFolder();
    if (!folder)
        return std::nullopt;
    return *folder + u'/' + entryName(meetingID, storedPath);
}

bool isRegularEntry(const QString& name)
{
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return false;
    const Folder folder;
    if (folder.fd < 0)
        return false;
    struct stat st {};
    return ::fstatat(folder.fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

Removal remove(const QUuid& meetingID, const std::optional<QString>& storedPath)
{
    const QString name = entryName(meetingID, storedPath);
    const QByteArray encoded = QFile::encodeName(name);
    const Folder folder;
    if (folder.fd < 0) {
        if (errno == ENOENT)
            return Removal::absent;
        qCWarning(lcDatabase, "Not deleting the recording %s: the recordings folder is not a plain folder",
                  logExcerpt(name).constData());
        return Removal::refused;
    }
    // The entry checked is the entry removed: both calls name it relative to the folder opened
    // above, and unlinkat never follows a link at the last step (a link swapped in meanwhile
    // would be removed itself, never its target).
    struct stat st {};
    if (::fstatat(folder.fd, encoded.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Removal::absent;
    if (!S_ISREG(st.st_mode)) {
        qCWarning(lcDatabase, "Not deleting the recording %s: it is not a plain file", logExcerpt(name).constData());
        return Removal::refused;
    }
    if (::unlinkat(folder.fd, encoded.constData(), 0) != 0)
        return errno == ENOENT ? Removal::absent : Removal::failed;
    return Removal::removed;
}

}  // namespace RecordingFiles
