#include "platform/updates/UpdateInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

namespace updates {

namespace {

bool writableFolder(const QString& folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// A relative path of the archive, clean: no leading '/', no "." or ".." parts, no empty parts.
bool cleanRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/'))
        return false;
    QString trimmed = path;
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed.startsWith(QLatin1String("./")))
        trimmed = trimmed.mid(2);
    if (trimmed.isEmpty() || trimmed == QLatin1String("."))
        return true;  // the archive's "./" itself
    for (const QString& part : trimmed.split(u'/')) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

// Whether a symbolic link at `entryPath` pointing to `target` stays inside the archive's root.
bool linkStaysInside(const QString& entryPath, const QString& target)
{
    if (target.isEmpty() || target.startsWith(u'/'))
        return false;
    QStringList stack = entryPath.split(u'/', Qt::SkipEmptyParts);
    if (!stack.isEmpty())
        stack.removeLast();  // the link's own name
    if (!stack.isEmpty() && stack.first() == QLatin1String("."))
        stack.removeFirst();
    for (const QString& part : target.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (stack.isEmpty())
                return false;
            stack.removeLast();
        } else {
            stack.append(part);
        }
    }
    return true;
}

struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};

std::unique_ptr<archive, ReadCloser> openArchive(const QString& path)
{
    std::unique_ptr<archive, ReadCloser> a(archive_read_new());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), 64 * 1024) != ARCHIVE_OK)
        return nullptr;
    return a;
}

// First pass: every entry is checked before anything is written.
bool checkEntries(const QString& path, QString* error)
{
    auto a = openArchive(path);
    if (!a) {
        *error = QStringLiteral("The update archive cannot be read.");
        return false;
    }
    archive_entry* entry = nullptr;
    int r;
    while ((r = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        const QString name = QString::fromUtf8(archive_entry_pathname(entry));
        if (!cleanRelativePath(name)) {
            *error = QStringLiteral("The update archive holds an unsafe path: %1").arg(name.left(200));
            return false;
        }
        const mode_t type = archive_entry_filetype(entry);
        if (const char* hard = archive_entry_hardlink(entry)) {
            if (!cleanRelativePath(QString::fromUtf8(hard))) {
                *error = QStringLiteral("The update archive holds a link that leads outside it: %1").arg(name.left(200));
                return false;
            }
        } else if (type == AE_IFLNK) {
            const QString target = QString::fromUtf8(archive_entry_symlink(entry));
            if (!linkStaysInside(name, target)) {
                *error = QStringLiteral("The update archive holds a link that leads outside it: %1").arg(name.left(200));
                return false;
            }
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            *error = QStringLiteral("The update archive holds a special file: %1").arg(name.left(200));
            return false;
        }
        archive_read_data_skip(a.get());
    }
    if (r != ARCHIVE_EOF) {
        *error = QStringLiteral("The update archive is damaged.");
        return false;
    }
    return true;
}

int renameExchange(const QString& a, const QString& b)
{
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                                      QFile::encodeName(b).constData(), 2 /* RENAME_EXCHANGE */));
}

} // namespace

InstallTarget detectInstallTarget(const QString& appImage, const QString& executable, bool inFlatpak)
{
    InstallTarget target;
    if (inFlatpak) {
        target.reason = QStringLiteral("Flatpak");
        return target;
    }
    if (!appImage.isEmpty()) {
        const QFileInfo info(appImage);
        if (info.isFile() && !info.isSymLink() && writableFolder(info.absolutePath())) {
            target.kind = InstallKind::AppImage;
            target.path = info.absoluteFilePath();
            target.executable = target.path;
        } else {
            target.reason = QStringLiteral("read-only");
        }
        return target;
    }
    const QFileInfo exe(QFileInfo(executable).canonicalFilePath());
    const QDir binDir = exe.absoluteDir();
    const QString bundle = QFileInfo(binDir.absolutePath()).absolutePath();
    if (binDir.dirName() == QLatin1String("bin") && QFileInfo::exists(bundle + u'/' + QLatin1String(kBundleMarker))) {
        if (writableFolder(QFileInfo(bundle).absolutePath()) && writableFolder(bundle)) {
            target.kind = InstallKind::Directory;
            target.path = bundle;
            target.executable = exe.absoluteFilePath();
        } else {
            target.reason = QStringLiteral("read-only");
        }
        return target;
    }
    target.reason = QStringLiteral("installed");
    return target;
}

InstallResult installAppImage(const QString& downloaded, const QString& appImage)
{
    InstallResult result;
    if (QFileInfo(downloaded).absolutePath() != QFileInfo(appImage).absolutePath()) {
        result.error = QStringLiteral("The update was not downloaded next to the app.");
        return result;
    }
    const QByteArray from = QFile::encodeName(downloaded);
    if (::chmod(from.constData(), 0755) != 0
        || ::rename(from.constData(), QFile::encodeName(appImage).constData()) != 0) {
        result.error = QStringLiteral("The update could not be put in place: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    result.ok = true;
    result.executable = appImage;
    return result;
}

bool extractArchive(const QString& path, const QString& destination, QString* error)
{
    if (!checkEntries(path, error))
        return false;
    auto a = openArchive(path);
    std::unique_ptr<archive, WriteCloser> out(archive_write_disk_new());
    if (!a || !out) {
        *error = QStringLiteral("The update archive cannot be read.");
        return false;
    }
    // Paths were checked above; the disk writer still refuses ".." and writing through links.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                  | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    const QByteArray root = QFile::encodeName(QDir(destination).absolutePath()) + '/';
    archive_entry* entry = nullptr;
    int r;
    bool ok = true;
    while (ok && (r = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        archive_entry_set_pathname(entry, (root + archive_entry_pathname(entry)).constData());
        if (const char* hard = archive_entry_hardlink(entry))
            archive_entry_set_hardlink(entry, (root + hard).constData());
        // Owners are the user's, whatever the archive says.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
            ok = false;
            break;
        }
        const void* block;
        size_t size;
        la_int64_t offset;
        int d;
        while ((d = archive_read_data_block(a.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK) {
                ok = false;
                break;
            }
        }
        if (d != ARCHIVE_EOF)
            ok = false;
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            ok = false;
    }
    if (!ok || (r != ARCHIVE_EOF && r != ARCHIVE_OK)) {
        *error = QStringLiteral("The update archive could not be unpacked.");
        return false;
    }
    return true;
}

InstallResult installBundle(const QString& archivePath, const QString& bundle)
{
    InstallResult result;
    const QString parent = QFileInfo(bundle).absolutePath();
    QTemporaryDir staging(parent + QStringLiteral("/.lirra-notes-update-XXXXXX"));
    if (!staging.isValid()) {
        result.error = QStringLiteral("No room to unpack the update next to the app.");
        return result;
    }
    if (!extractArchive(archivePath, staging.path(), &result.error))
        return result;
    if (!QFileInfo::exists(staging.filePath(QLatin1String(kBundleMarker)))
        || !QFileInfo(staging.filePath(QStringLiteral("bin/lirra-notes"))).isExecutable()) {
        result.error = QStringLiteral("The update archive does not hold the app.");
        return result;
    }
    ::chmod(QFile::encodeName(staging.path()).constData(), 0755);
    if (renameExchange(staging.path(), bundle) != 0) {
        result.error = QStringLiteral("The update could not be put in place: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    // The staging path now holds the old copy: QTemporaryDir removes it.
    result.ok = true;
    result.executable = bundle + QStringLiteral("/bin/lirra-notes");
    return result;
}

} // namespace updates
