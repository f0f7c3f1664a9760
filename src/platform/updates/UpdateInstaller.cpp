#include "platform/updates/UpdateInstaller.h"

#include "platform/foundation/FolderAccess.h"
#include "platform/foundation/FolderLock.h"
#include "platform/updates/UpdateSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <sodium.h>

namespace updates {

namespace {

bool writableFolder(const QString& folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// The name of the private folder of a download beside a copy (mkdtemp fills in the X's); the
// file in it.
constexpr const char* kStagingPrefix = ".lirra-notes-update-";
constexpr const char* kStagingPattern = ".lirra-notes-update-XXXXXX";
constexpr const char* kStagedFileName = "update";

// Whether `name` is one of those folders' names: the prefix, then six letters or digits.
bool isStagingName(const QByteArray& name)
{
    const QByteArray prefix(kStagingPrefix);
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 6)
        return false;
    for (const char c : name.mid(prefix.size())) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// Removes the private folders of updates in the open folder `folderFd`: this user's folders
// under that name, never a link or anything else. Only while the caller holds the staging lock,
// which every update staged there holds until it is installed or given up.
int removeStagingIn(int folderFd)
{
    int removed = 0;
    for (const QByteArray& name : folderaccess::entryNames(folderFd)) {
        struct stat st {};
        if (!isStagingName(name) || ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (folderaccess::removeTree(folderFd, name))
            ++removed;
    }
    return removed;
}

int openFolder(const QString& folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};

// The archive's bytes for the reader, read from the start of an open file and hashed on the
// way: what is unpacked is known to be exactly the file that was verified.
class HashingSource {
public:
    explicit HashingSource(int fd) : m_fd(fd), m_block(64 * 1024, Qt::Uninitialized)
    {
        m_ready = sodium_init() >= 0;
        crypto_hash_sha512_init(&m_state);
    }

    static la_ssize_t read(archive*, void* self, const void** buffer)
    {
        auto* source = static_cast<HashingSource*>(self);
        *buffer = source->m_block.constData();
        return source->next();
    }

    // Reads whatever the archive reader left (the compressed stream's end, padding), then
    // whether every byte of the file, in order, has SHA-512 `sha512`.
    bool matches(const QByteArray& sha512)
    {
        while (next() > 0) {
        }
        if (m_failed || !m_ready || sha512.size() != kSha512Bytes)
            return false;
        QByteArray digest(kSha512Bytes, 0);
        crypto_hash_sha512_final(&m_state, reinterpret_cast<unsigned char*>(digest.data()));
        return sodium_memcmp(digest.constData(), sha512.constData(), kSha512Bytes) == 0;
    }

private:
    ssize_t next()
    {
        ssize_t n;
        do {
            n = ::pread(m_fd, m_block.data(), std::size_t(m_block.size()), m_offset);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            m_failed = true;
            return -1;
        }
        crypto_hash_sha512_update(&m_state, reinterpret_cast<const unsigned char*>(m_block.constData()),
                                  static_cast<unsigned long long>(n));
        m_offset += n;
        return n;
    }

    int m_fd;
    off_t m_offset = 0;
    QByteArray m_block;
    crypto_hash_sha512_state m_state;
    bool m_ready = false;
    bool m_failed = false;
};

std::unique_ptr<archive, ReadCloser> openArchive(HashingSource& source)
{
    std::unique_ptr<archive, ReadCloser> a(archive_read_new());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open(a.get(), &source, nullptr, &HashingSource::read, nullptr) != ARCHIVE_OK)
        return nullptr;
    return a;
}

constexpr const char* kChangedAfterVerification = "The update changed after it was verified. It was not installed.";

// The tree an archive would unpack into, built from its entries in order, so that each link is
// judged by where it leads on disk rather than by its text.
class TreeModel {
public:
    // An archive path's parts, without the "." of a leading "./".
    static QStringList partsOf(const QString& path)
    {
        QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
        parts.removeAll(QStringLiteral("."));
        return parts;
    }

    // False with a reason when the entry cannot be unpacked safely where it stands.
    bool add(const QString& path, mode_t type, const QString& symlink, const QString& hardlink, QString* why)
    {
        const QStringList parts = partsOf(path);
        // Every folder above the entry is one (made by the unpacking where missing); writing
        // through a link, or under a file, is never done.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            const QString above = parts.mid(0, i + 1).join(u'/');
            const auto it = m_nodes.constFind(above);
            if (it == m_nodes.cend())
                m_nodes.insert(above, {Kind::Folder, {}});
            else if (it->kind != Kind::Folder)
                return refuse(why, QStringLiteral("an entry under a link or a file"));
        }
        const QString key = parts.join(u'/');
        if (key.isEmpty())
            return type == AE_IFDIR || refuse(why, QStringLiteral("an entry in place of the top folder"));
        Node node;
        if (!hardlink.isNull()) {
            const auto target = m_nodes.constFind(partsOf(hardlink).join(u'/'));
            if (target == m_nodes.cend() || target->kind != Kind::File)
                return refuse(why, QStringLiteral("a hard link to something other than a file before it"));
            node.kind = Kind::File;
        } else if (type == AE_IFLNK) {
            if (symlink.isEmpty() || symlink.startsWith(u'/'))
                return refuse(why, QStringLiteral("a link that leads outside it"));
            node = {Kind::Link, symlink};
        } else if (type == AE_IFDIR) {
            node.kind = Kind::Folder;
        } else {
            node.kind = Kind::File;
        }
        const auto existing = m_nodes.constFind(key);
        if (existing != m_nodes.cend()) {
            if (existing->kind == Kind::Folder && node.kind == Kind::Folder)
                return true;  // a folder named again
            return refuse(why, QStringLiteral("an entry that appears twice"));
        }
        m_nodes.insert(key, node);
        return true;
    }

    // Whether every link, followed through the links of the finished tree, stays inside it.
    // Names that do not exist are taken as they are: a missing folder followed by ".." leads
    // nowhere on disk, and taken as text it cannot lead further up than it would.
    bool linksStayInside(QString* offending) const
    {
        for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it) {
            if (it->kind != Kind::Link)
                continue;
            QStringList at = it.key().split(u'/');
            at.removeLast();
            if (!staysInside(at, it->target)) {
                *offending = it.key();
                return false;
            }
        }
        return true;
    }

private:
    enum class Kind { Folder, File, Link };
    struct Node {
        Kind kind = Kind::File;
        QString target;  // of a link
    };

    static bool refuse(QString* why, const QString& text)
    {
        *why = text;
        return false;
    }

    bool staysInside(QStringList at, const QString& target) const
    {
        // As the kernel resolves a path, with its limit on links followed.
        int followed = 0;
        QStringList pending = target.split(u'/', Qt::SkipEmptyParts);
        while (!pending.isEmpty()) {
            const QString part = pending.takeFirst();
            if (part == QLatin1String("."))
                continue;
            if (part == QLatin1String("..")) {
                if (at.isEmpty())
                    return false;
                at.removeLast();
                continue;
            }
            at.append(part);
            const auto node = m_nodes.constFind(at.join(u'/'));
            if (node != m_nodes.cend() && node->kind == Kind::Link) {
                if (++followed > 40 || node->target.startsWith(u'/'))
                    return false;
                at.removeLast();
                pending = node->target.split(u'/', Qt::SkipEmptyParts) + pending;
            }
        }
        return true;
    }

    QHash<QString, Node> m_nodes;
};

// First pass: every entry is checked, and the whole tree's links resolved, before anything is
// written.
bool checkEntries(int fd, const QByteArray& sha512, QString* error)
{
    HashingSource source(fd);
    auto a = openArchive(source);
    if (!a) {
        *error = QStringLiteral("The update archive cannot be read.");
        return false;
    }
    TreeModel tree;
    archive_entry* entry = nullptr;
    int r;
    while ((r = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        const QString name = QString::fromUtf8(archive_entry_pathname(entry));
        if (!cleanRelativePath(name)) {
            *error = QStringLiteral("The update archive holds an unsafe path: %1").arg(name.left(200));
            return false;
        }
        const mode_t type = archive_entry_filetype(entry);
        QString hardlink;
        if (const char* hard = archive_entry_hardlink(entry)) {
            hardlink = QString::fromUtf8(hard);
            if (!cleanRelativePath(hardlink)) {
                *error = QStringLiteral("The update archive holds a link that leads outside it: %1").arg(name.left(200));
                return false;
            }
        } else if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
            *error = QStringLiteral("The update archive holds a special file: %1").arg(name.left(200));
            return false;
        }
        const char* symlink = type == AE_IFLNK ? archive_entry_symlink(entry) : nullptr;
        QString why;
        if (!tree.add(name, type, symlink ? QString::fromUtf8(symlink) : QString(), hardlink, &why)) {
            *error = QStringLiteral("The update archive holds %1: %2").arg(why, name.left(200));
            return false;
        }
        archive_read_data_skip(a.get());
    }
    if (r != ARCHIVE_EOF) {
        *error = QStringLiteral("The update archive is damaged.");
        return false;
    }
    if (!source.matches(sha512)) {
        *error = QString::fromLatin1(kChangedAfterVerification);
        return false;
    }
    QString offending;
    if (!tree.linksStayInside(&offending)) {
        *error = QStringLiteral("The update archive holds a link that leads outside it: %1").arg(offending.left(200));
        return false;
    }
    return true;
}

// Removes everything inside `folder` (never following a link), leaving the folder itself.
void emptyFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    for (const QByteArray& name : folderaccess::entryNames(fd))
        folderaccess::removeTree(fd, name);
    ::close(fd);
}

int renameExchange(const QString& a, const QString& b)
{
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                                      QFile::encodeName(b).constData(), 2 /* RENAME_EXCHANGE */));
}

} // namespace

InstallTarget detectInstallTarget(const QString& appImage, const QString& executable, bool inFlatpak,
                                  const QString& packagedExecutable)
{
    InstallTarget target;
    if (inFlatpak) {
        target.reason = NotifyReason::Flatpak;
        return target;
    }
    if (!appImage.isEmpty()) {
        const QFileInfo info(appImage);
        if (!info.isFile() || info.isSymLink() || !writableFolder(info.absolutePath())) {
            target.reason = NotifyReason::ReadOnly;
        } else if (!sharedFolderOf(info.absoluteFilePath()).isEmpty()) {
            target.reason = NotifyReason::SharedFolder;
        } else {
            target.kind = InstallKind::AppImage;
            target.reason = NotifyReason::None;
            target.path = info.absoluteFilePath();
            target.executable = target.path;
        }
        return target;
    }
    const QFileInfo exe(QFileInfo(executable).canonicalFilePath());
    const QDir binDir = exe.absoluteDir();
    const QString bundle = QFileInfo(binDir.absolutePath()).absolutePath();
    if (binDir.dirName() == QLatin1String("bin") && QFileInfo::exists(bundle + u'/' + QLatin1String(kBundleMarker))) {
        if (!writableFolder(QFileInfo(bundle).absolutePath()) || !writableFolder(bundle)) {
            target.reason = NotifyReason::ReadOnly;
        } else if (!sharedFolderOf(bundle).isEmpty()) {
            target.reason = NotifyReason::SharedFolder;
        } else {
            target.kind = InstallKind::Directory;
            target.reason = NotifyReason::None;
            target.path = bundle;
            target.executable = exe.absoluteFilePath();
        }
        return target;
    }
    const QString packaged = QFileInfo(packagedExecutable).canonicalFilePath();
    target.reason = !packaged.isEmpty() && packaged == exe.absoluteFilePath() ? NotifyReason::PackageManager
                                                                              : NotifyReason::NotABundle;
    return target;
}

QString sharedFolderOf(const QString& copy)
{
    const QString path = QFileInfo(copy).canonicalFilePath();
    if (path.isEmpty())
        return QFileInfo(copy).absoluteFilePath();
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return path;
    // The bundle folder and the folder holding the copy: nobody else may write them at all.
    // Above those, a sticky folder (as /tmp) lets nobody else rename what is ours in it.
    const folderaccess::Owner userOrRoot{::geteuid(), true};
    return S_ISDIR(st.st_mode) ? folderaccess::check(path, 2, userOrRoot).folder
                               : folderaccess::check(QFileInfo(path).path(), 1, userOrRoot).folder;
}

QString sharedFolderMessage(const QString& folder)
{
    return QStringLiteral("Other users can change the folder “%1”, so Lirra Notes does not update itself there. "
                          "Move it to a folder only you can write.")
        .arg(folder);
}

int removeStaleStagedDownloads(const QString& besideFolder)
{
    const int fd = openFolder(besideFolder);
    if (fd < 0)
        return 0;
    int removed = 0;
    FolderLock lock(besideFolder, QLatin1String(kStagingLockName));
    // Nothing to look at, nothing is locked: no lock file is made beside the copy. A lock file
    // left by a killed copy goes with the lock taken once.
    bool leftovers = lock.fileExists();
    for (const QByteArray& name : folderaccess::entryNames(fd))
        leftovers = leftovers || isStagingName(name);
    // Held by a copy whose update is under way (downloading, or waiting for a meeting to end):
    // its folder is in use, and all is left for the next time.
    if (leftovers && lock.tryLock())
        removed = removeStagingIn(fd);
    ::close(fd);
    return removed;
}

std::unique_ptr<StagedDownload> StagedDownload::create(const QString& besideFolder, QString* error)
{
    const QString beside = QDir(besideFolder).absolutePath();
    std::unique_ptr<StagedDownload> staged(new StagedDownload);
    // Held until the download is installed or given up: no clean-up takes its folder for a
    // killed one's.
    staged->m_lock = std::make_unique<FolderLock>(beside, QLatin1String(kStagingLockName));
    if (!staged->m_lock->tryLock()) {
        *error = staged->m_lock->unusable()
            ? QStringLiteral("There is no room to download the update next to the app.")
            : QStringLiteral("Another copy of Lirra Notes is installing an update in this folder. Try again once it has "
                             "finished.");
        return nullptr;
    }
    // With the lock held no other update is staged here: what is left was a killed one's.
    if (const int fd = openFolder(beside); fd >= 0) {
        removeStagingIn(fd);
        ::close(fd);
    }
    QByteArray folder = QFile::encodeName(beside + u'/' + QLatin1String(kStagingPattern));
    // mkdtemp makes a new folder, owner-only: nobody else can put anything in it or rename what
    // is in it.
    if (!::mkdtemp(folder.data())) {
        *error = QStringLiteral("There is no room to download the update next to the app.");
        return nullptr;
    }
    staged->m_folder = QFile::decodeName(folder);
    staged->m_fd = ::open(QFile::encodeName(staged->filePath()).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (staged->m_fd < 0) {
        *error = QStringLiteral("There is no room to download the update next to the app.");
        return nullptr;
    }
    return staged;
}

StagedDownload::~StagedDownload()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // The download, anything unpacked from it, or the old copy after a swap; links are removed,
    // never followed. The lock goes after it.
    if (!m_folder.isEmpty()) {
        const QFileInfo folder(m_folder);
        if (const int fd = openFolder(folder.path()); fd >= 0) {
            folderaccess::removeTree(fd, QFile::encodeName(folder.fileName()));
            ::close(fd);
        }
    }
}

QString StagedDownload::filePath() const
{
    return m_folder + u'/' + QLatin1String(kStagedFileName);
}

bool StagedDownload::append(const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
        m_size += n;
    }
    return true;
}

bool StagedDownload::seal(QByteArray* sha512, qint64* length)
{
    struct stat st {};
    if (::fsync(m_fd) != 0 || ::fstat(m_fd, &st) != 0 || !hashDescriptor(m_fd, sha512, length))
        return false;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_sealed = *length == m_size && qint64(st.st_size) == m_size;
    return m_sealed;
}

bool StagedDownload::unchanged(const QByteArray& sha512) const
{
    if (!m_sealed)
        return false;
    struct stat open {};
    struct stat named {};
    struct stat folder {};
    if (::fstat(m_fd, &open) != 0 || ::lstat(QFile::encodeName(filePath()).constData(), &named) != 0
        || ::lstat(QFile::encodeName(m_folder).constData(), &folder) != 0)
        return false;
    const bool same = open.st_dev == m_device && open.st_ino == m_inode && named.st_dev == m_device
        && named.st_ino == m_inode && S_ISREG(named.st_mode) && qint64(open.st_size) == m_size;
    const bool privateFolder = S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() && (folder.st_mode & 077) == 0;
    if (!same || !privateFolder)
        return false;
    QByteArray now;
    qint64 length = 0;
    return hashDescriptor(m_fd, &now, &length) && length == m_size && now.size() == kSha512Bytes
        && sodium_memcmp(now.constData(), sha512.constData(), kSha512Bytes) == 0;
}

namespace {

// A download may only be put in place beside the copy it was staged for, and while the copy's
// folders are this user's alone.
bool readyToPlace(const StagedDownload& download, const QString& copy, InstallResult& result)
{
    if (QFileInfo(download.folder()).absolutePath() != QFileInfo(copy).absolutePath()) {
        result.error = QStringLiteral("The update was not downloaded next to the app.");
        return false;
    }
    if (const QString shared = sharedFolderOf(copy); !shared.isEmpty()) {
        result.error = sharedFolderMessage(shared);
        return false;
    }
    return true;
}

} // namespace

InstallResult installAppImage(StagedDownload& download, const QByteArray& sha512, const QString& appImage)
{
    InstallResult result;
    if (!readyToPlace(download, appImage, result))
        return result;
    // Checked last: from here to the rename only this user can touch the private folder.
    if (!download.unchanged(sha512)) {
        result.error = QString::fromLatin1(kChangedAfterVerification);
        return result;
    }
    if (::fchmod(download.descriptor(), 0755) != 0
        || ::rename(QFile::encodeName(download.filePath()).constData(), QFile::encodeName(appImage).constData()) != 0) {
        result.error = QStringLiteral("The update could not be put in place: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    result.ok = true;
    result.executable = appImage;
    return result;
}

bool extractArchive(int fd, const QByteArray& sha512, const QString& destination, QString* error)
{
    if (!checkEntries(fd, sha512, error))
        return false;
    HashingSource source(fd);
    auto a = openArchive(source);
    std::unique_ptr<archive, WriteCloser> out(archive_write_disk_new());
    if (!a || !out) {
        *error = QStringLiteral("The update archive cannot be read.");
        return false;
    }
    // Paths and links were checked above; the disk writer still refuses ".." and writing
    // through links.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                  | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    const QByteArray root = QFile::encodeName(QDir(destination).absolutePath()) + '/';
    archive_entry* entry = nullptr;
    int r = ARCHIVE_OK;
    bool ok = true;
    while (ok && (r = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        archive_entry_set_pathname(entry, (root + archive_entry_pathname(entry)).constData());
        if (const char* hard = archive_entry_hardlink(entry))
            archive_entry_set_hardlink(entry, (root + hard).constData());
        // Owners are the user's, whatever the archive says, and the user can always change or
        // remove the copy: nobody else may write it, its owner always may.
        const bool folder = archive_entry_filetype(entry) == AE_IFDIR;
        archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0755) | (folder ? 0700 : 0600));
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
    // Closing applies the folders' modes, which the writer leaves to the end.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        ok = false;
    out.reset();
    if (!ok || r != ARCHIVE_EOF) {
        emptyFolder(destination);
        *error = QStringLiteral("The update archive could not be unpacked.");
        return false;
    }
    // What was unpacked is what was checked, and what was verified.
    if (!source.matches(sha512)) {
        emptyFolder(destination);
        *error = QString::fromLatin1(kChangedAfterVerification);
        return false;
    }
    return true;
}

InstallResult installBundle(StagedDownload& download, const QByteArray& sha512, const QString& bundle)
{
    InstallResult result;
    if (!readyToPlace(download, bundle, result))
        return result;
    // Unpacked inside the download's private folder: beside the copy, so that the swap is one
    // rename, and out of reach of anyone else until then.
    const QString unpacked = download.folder() + QStringLiteral("/unpacked");
    if (::mkdir(QFile::encodeName(unpacked).constData(), S_IRWXU) != 0) {
        result.error = QStringLiteral("No room to unpack the update next to the app.");
        return result;
    }
    if (!extractArchive(download.descriptor(), sha512, unpacked, &result.error))
        return result;
    // The new copy: the archive's top, or the one folder it holds.
    QString copy = unpacked;
    if (!QFileInfo::exists(copy + u'/' + QLatin1String(kBundleMarker))) {
        const auto top = QDir(copy).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        if (top.size() == 1 && top.first().isDir() && !top.first().isSymLink())
            copy = top.first().filePath();
    }
    const QFileInfo executable(copy + QStringLiteral("/bin/lirra-notes"));
    if (!QFileInfo::exists(copy + u'/' + QLatin1String(kBundleMarker)) || executable.isSymLink() || !executable.isFile()
        || !executable.isExecutable()) {
        result.error = QStringLiteral("The update archive does not hold the app.");
        return result;
    }
    // Right before the swap: the folders are still this user's alone, and the download is still
    // the file verified.
    if (!readyToPlace(download, bundle, result))
        return result;
    if (!download.unchanged(sha512)) {
        result.error = QString::fromLatin1(kChangedAfterVerification);
        return result;
    }
    ::chmod(QFile::encodeName(copy).constData(), 0755);
    if (renameExchange(copy, bundle) != 0) {
        result.error = QStringLiteral("The update could not be put in place: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    // The download's folder now holds the old copy: it goes with the download.
    result.ok = true;
    result.executable = bundle + QStringLiteral("/bin/lirra-notes");
    return result;
}

} // namespace updates
