/*
 * Provides a pinned Whisper model file in a folder, downloading it only when needed. obtainPath()
 * checks the catalog entry and makes the folder owner-only. It then verifies any file already
 * there against the pinned size and SHA-256; the result is cached per file identity and shared by
 * all threads under one mutex. If that fails, it takes a folder lock, verifies again, clears
 * leftover temporary files and downloads into a PartFile. The bytes are hashed as they arrive,
 * renamed into place and verified once more. Failures are thrown as WhisperError or, when the
 * cause matters to callers, WhisperDownloadError with a Reason.
 */
#include "WhisperModelDownloader.h"

#include "WhisperError.h"
#include "platform/foundation/FolderAccess.h"
#include "platform/foundation/FolderLock.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = WhisperError::Kind;
using Reason = WhisperDownloadError::Reason;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(Kind kind, const QString& message)
{
    throw WhisperError(kind, message.toStdString());
}

// Adds a Reason so callers can tell disk, refused, server, unreachable and bad-file failures
// apart.
[[noreturn]] void failDownload(Kind kind, Reason reason, const QString& message)
{
    throw WhisperDownloadError(kind, reason, message.toStdString());
}

// Cancellation is tested first, so a stop request made after the deadline still reports Cancelled
// rather than TimedOut.
void checkTime(Clock::time_point deadline, const std::stop_token& stop)
{
    if (stop.stop_requested())
        fail(Kind::Cancelled, QStringLiteral("Whisper model download was cancelled"));
    if (Clock::now() >= deadline)
        fail(Kind::TimedOut, QStringLiteral("Whisper model download timed out"));
}

// Must run right after the failing call, because any call in between may overwrite errno.
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A file's identity for the checksum cache: a file replaced or rewritten is another file.
struct FileKey {
    // The path alone would not detect a replaced file. Device and inode change when the file is
    // replaced, and size and nanosecond modification time change when it is rewritten in place.
    // The hash ties the key to the pin, so a changed catalog entry never reuses an old result.
    QString path;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    QByteArray sha256;
    bool operator==(const FileKey& o) const
    {
        return path == o.path && device == o.device && inode == o.inode && size == o.size &&
               modifiedNs == o.modifiedNs && sha256 == o.sha256;
    }
};

QMutex& cacheMutex()
{
    // Function-local statics are created on first use, and that creation is thread-safe.
    static QMutex mutex;
    return mutex;
}

// Only touched under cacheMutex(). It holds at most one key per path, because verifyFile drops
// older keys for a path before appending.
QList<FileKey>& verifiedFiles()
{
    static QList<FileKey> files;
    return files;
}

// Whether the file under `path` (never a link) matches its pin (else why not, in problem), read
// a piece at a time: the model is parsed from the file afterwards, not from a copy in memory.
bool verifyFile(const QString& path, const WhisperModelCatalog::Entry& entry, QString* problem)
{
    const QByteArray encoded = QFile::encodeName(path);
    // O_NOFOLLOW makes a link at the path fail with ELOOP. O_NONBLOCK keeps the open from hanging
    // on a FIFO, which then fails the regular-file check below.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *problem = errno == ELOOP ? QStringLiteral("a link") : QStringLiteral("missing");
        // A missing file or a link just means "not usable, download it". Any other open error,
        // such as permission denied, is thrown instead of being downloaded over.
        if (errno == ENOENT || errno == ELOOP)
            return false;
        fail(Kind::Io, QStringLiteral("Cannot read Whisper model file %1: %2").arg(path, errnoText()));
    }
    QFile file;
    // AutoCloseHandle gives fd to QFile, so every later return closes it. If QFile's open fails it
    // does not own fd, so it is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(Kind::Io, QStringLiteral("Cannot read Whisper model file %1: %2").arg(path, file.errorString()));
    }
    struct stat st {};
    // fstat on the open descriptor examines the very file that will be hashed, not whatever the
    // path names by then.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *problem = QStringLiteral("not a regular file");
        return false;
    }
    // A file of the wrong size is rejected without reading it.
    if (qint64(st.st_size) != entry.size) {
        *problem = QStringLiteral("%1 bytes instead of %2").arg(qint64(st.st_size)).arg(entry.size);
        return false;
    }
    // The nanosecond time is seconds·10⁹ plus nanoseconds: 1 s and 5 ns give 1000000005. The hash
    // is lower-cased so that upper-case catalog text produces the same key.
    const FileKey key{path, st.st_dev, st.st_ino, qint64(st.st_size),
                      qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, entry.sha256Hex.toLower()};
    {
        // The mutex is held only for the lookup, not while hashing. Two threads may hash the same
        // file at once, which only duplicates work.
        QMutexLocker lock(&cacheMutex());
        if (verifiedFiles().contains(key))
            return true;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    // Reading in 1 MiB pieces keeps memory flat whatever the model size. Qt::Uninitialized skips
    // zero-filling, since read() overwrites the buffer.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            fail(Kind::Io, QStringLiteral("Cannot read Whisper model file %1: %2").arg(path, file.errorString()));
        if (n == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), n));
        total += n;
    }
    // Checked again because the file may have shrunk between fstat and the read.
    if (total != entry.size) {
        *problem = QStringLiteral("short read");
        return false;
    }
    // toHex() yields lower case, so the pin is lowered before comparing.
    if (hash.result().toHex() != entry.sha256Hex.toLower()) {
        *problem = QStringLiteral("SHA-256 does not match");
        return false;
    }
    QMutexLocker lock(&cacheMutex());
    // Replacing any older key for the same path keeps the list no longer than the number of
    // distinct paths.
    verifiedFiles().removeIf([&](const FileKey& k) { return k.path == path; });
    verifiedFiles().append(key);
    return true;
}

// The temporary name of a download of `fileName`: this, then six letters or digits.
QString partPrefix(const QString& fileName)
{
    // For "ggml-tiny.bin" this gives ".ggml-tiny.bin.part-". No catalog file name can take this
    // form, because obtainPath rejects names that begin with a dot.
    return QStringLiteral(".%1.part-").arg(fileName);
}

bool isPartName(const QByteArray& name, const QList<WhisperModelCatalog::Entry>& models)
{
    const QString text = QFile::decodeName(name);
    for (const auto& model : models) {
        const QString prefix = partPrefix(model.fileName);
        // The length must be exactly the prefix plus 6, matching the XXXXXX that mkostemp fills
        // in. An entry with an empty file name is skipped.
        if (model.fileName.isEmpty() || !text.startsWith(prefix) || text.size() != prefix.size() + 6)
            continue;
        bool ours = true;
        // Each of the six trailing characters must be an ASCII letter or digit; a name with
        // anything else there is left alone.
        for (QChar c : QStringView(text).mid(prefix.size()))
            ours = ours && c.unicode() < 0x80 && c.isLetterOrNumber();
        if (ours)
            return true;
    }
    return false;
}

// Shared by obtainPath and removeStalePartials. It never has the temporary-file form, so it is
// never removed as a partial download.
constexpr const char* kLockName = ".download.lock";

// The temporary file of one download, in the model folder: created new (never through a link),
// owner-only, and removed unless it was put in place.
class PartFile {
public:
    PartFile(const QString& folder, const QString& fileName)
    {
        m_path = QFile::encodeName(QDir(folder).filePath(partPrefix(fileName) + QStringLiteral("XXXXXX")));
        // mkostemp rewrites the XXXXXX in m_path in place, so m_path then names the real file that
        // the destructor unlinks.
        m_fd = ::mkostemp(m_path.data(), O_CLOEXEC);  // O_EXCL: a planted name fails, nothing is followed
        if (m_fd < 0)
            failDownload(Kind::Io, Reason::disk,
                         QStringLiteral("Cannot write Whisper model file in %1: %2").arg(folder, errnoText()));
        ::fchmod(m_fd, S_IRUSR | S_IWUSR);
    }
    // Runs on every exit, including an exception thrown out of download(), so a failed download
    // leaves no temporary file behind.
    ~PartFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_placed)
            ::unlink(m_path.constData());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Loops because write() may take fewer bytes than asked, and retries on EINTR. A zero return
    // counts as failure so the loop cannot spin.
    bool write(const QByteArray& bytes)
    {
        const char* p = bytes.constData();
        qint64 left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, std::size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            left -= n;
        }
        return true;
    }

    // Closes the file and renames it to `finalPath`. A link found there is moved aside first
    // (its target untouched); rename() itself never follows a link at the destination.
    void place(const QString& finalPath)
    {
        // fsync comes before the rename, so the data is on disk before the final name appears.
        // m_fd is cleared before throwing so the destructor does not close it again.
        if (::fsync(m_fd) != 0 || ::close(m_fd) != 0) {
            m_fd = -1;
            failDownload(Kind::Io, Reason::disk, QStringLiteral("Cannot save Whisper model file %1: %2").arg(finalPath, errnoText()));
        }
        m_fd = -1;
        const QByteArray target = QFile::encodeName(finalPath);
        struct stat st {};
        if (::lstat(target.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            // The aside name is the target plus ".link-" and the current seconds. Only the link
            // itself is renamed.
            const QByteArray aside = target + ".link-" + QByteArray::number(QDateTime::currentSecsSinceEpoch());
            if (std::rename(target.constData(), aside.constData()) != 0)
                failDownload(Kind::Io, Reason::disk,
                             QStringLiteral("“%1” is a link and cannot be moved aside: %2").arg(finalPath, errnoText()));
        }
        // The temporary file sits in the destination folder, so this rename stays within one file
        // system and replaces the target in one step.
        if (std::rename(m_path.constData(), target.constData()) != 0)
            failDownload(Kind::Io, Reason::disk, QStringLiteral("Cannot save Whisper model file %1: %2").arg(finalPath, errnoText()));
        // Set only once the rename has succeeded; until then the destructor still removes the
        // temporary file.
        m_placed = true;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
    bool m_placed = false;
};

}  // namespace

// A folder that is itself a link is refused. mkpath creates any missing parents. Opening with
// O_DIRECTORY|O_NOFOLLOW and calling fchmod on that descriptor sets mode 0700 on the directory
// actually opened.
bool WhisperModelDownloader::makeOwnerOnlyFolder(const QString& folder, QString* error)
{
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        *error = QStringLiteral("%1 is a symbolic link; it is not used").arg(folder);
        return false;
    }
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fchmod(fd, S_IRWXU) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        *error = QStringLiteral("cannot restrict %1: %2").arg(folder, errnoText());
    return ok;
}

WhisperModelDownloader::WhisperModelDownloader(Config config)
    : m_config(std::move(config))
{
    // The base URL comes from the config, else from the environment variable (decoded as UTF-8),
    // else kDefaultBaseUrl.
    m_baseUrl = m_config.baseUrl;
    if (m_baseUrl.isEmpty()) {
        const QByteArray fromEnv = qgetenv("LIRRA_WHISPER_MODEL_BASE_URL");
        m_baseUrl = QUrl(fromEnv.isEmpty() ? QString::fromLatin1(kDefaultBaseUrl) : QString::fromUtf8(fromEnv));
    }
}

bool WhisperModelDownloader::isAllowedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // Plain http only to a literal loopback address, as for the language model: a name such as
    // "localhost" is whatever the resolver says it is.
    QHostAddress address;
    return address.setAddress(url.host()) && address.isLoopback();
}

// Returns the path of a verified file or throws. The deadline and stop token apply only while
// waiting for the lock and downloading, not to the first verification.
QString WhisperModelDownloader::obtainPath(const QString& modelName, const QString& folder, Clock::time_point deadline,
                                           std::stop_token stop) const
{
    const auto entry = m_config.catalog.find(modelName);
    if (!entry)
        fail(Kind::UnknownModel, QStringLiteral("Unknown Whisper model \"%1\"").arg(modelName));
    // A name with no slash and no leading dot stays inside the folder and cannot collide with
    // temporary files or the lock file; this also rules out "..".
    if (entry->fileName.isEmpty() || entry->fileName.contains(QLatin1Char('/')) || entry->fileName.startsWith(QLatin1Char('.')))
        fail(Kind::UnknownModel, QStringLiteral("Whisper model \"%1\" has an unusable file name").arg(modelName));

    // Models are kept in a folder of the app's own: a link there would put them elsewhere.
    QString folderError;
    // The prepareFolder hook replaces makeOwnerOnlyFolder when set.
    const bool prepared = m_config.prepareFolder ? m_config.prepareFolder(folder, &folderError)
                                                 : makeOwnerOnlyFolder(folder, &folderError);
    if (!prepared)
        fail(Kind::Io, QStringLiteral("The Whisper model folder cannot be used: %1").arg(folderError));
    const QString path = QDir(folder).filePath(entry->fileName);

    QString problem;
    // This first check runs without the lock, as the fast path when the model is already present.
    if (verifyFile(path, *entry, &problem))
        return path;

    // One download at a time per folder, across threads and processes.
    FolderLock lock(folder, QLatin1String(kLockName));
    // Polling in 100 ms slices lets cancellation and the deadline be checked between attempts. An
    // unusable lock fails at once instead of spinning until the deadline.
    while (!lock.tryLock(std::chrono::milliseconds(100))) {
        if (lock.unusable())
            fail(Kind::Io, QStringLiteral("Cannot lock the Whisper model folder %1").arg(folder));
        checkTime(deadline, stop);
    }
    // Another loader may have finished the download while this one waited.
    if (verifyFile(path, *entry, &problem))
        return path;
    // Checked again because the second verification may have spent a long time hashing.
    checkTime(deadline, stop);
    // With the lock held no other download runs here: a temporary file is a killed one's.
    if (const int fd = openFolder(folder); fd >= 0) {
        removePartialsIn(fd);
        ::close(fd);
    }
    download(*entry, path, deadline, stop);
    // Re-reads the file from disk and, on success, caches its key.
    if (verifyFile(path, *entry, &problem))
        return path;
    fail(Kind::Verification, QStringLiteral("Whisper model file %1 does not verify: %2").arg(path, problem));
}

int WhisperModelDownloader::openFolder(const QString& folder) const
{
    if (m_config.openFolder)
        return m_config.openFolder(folder);
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes only regular files, owned by the effective user, whose names have the temporary form for
// some catalog entry, and returns how many it removed. AT_SYMLINK_NOFOLLOW makes a link with such
// a name be examined itself and skipped.
int WhisperModelDownloader::removePartialsIn(int folderFd) const
{
    int removed = 0;
    for (const QByteArray& name : folderaccess::entryNames(folderFd)) {
        if (!isPartName(name, m_config.catalog.entries()))
            continue;
        struct stat st {};
        if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(folderFd, name.constData(), 0) == 0)
            ++removed;
    }
    return removed;
}

int WhisperModelDownloader::removeStalePartials(const QString& folder) const
{
    const int fd = openFolder(folder);
    if (fd < 0)
        return 0;
    // A download under way holds the lock; its temporary file is not stale.
    FolderLock lock(folder, QLatin1String(kLockName));
    // tryLock() without a wait: while any download holds the lock, nothing is removed and 0 is
    // returned.
    const int removed = lock.tryLock() ? removePartialsIn(fd) : 0;
    ::close(fd);
    return removed;
}

// Never downloads and never throws: an unknown model, an unusable name or any WhisperError from
// verifyFile gives false.
bool WhisperModelDownloader::hasVerifiedModel(const QString& modelName, const QString& folder) const
{
    const auto entry = m_config.catalog.find(modelName);
    if (!entry || entry->fileName.isEmpty() || entry->fileName.contains(QLatin1Char('/')))
        return false;
    QString problem;
    try {
        return verifyFile(QDir(folder).filePath(entry->fileName), *entry, &problem);
    } catch (const WhisperError&) {
        return false;
    }
}

QByteArray WhisperModelDownloader::obtain(const QString& modelName, const QString& folder, Clock::time_point deadline,
                                          std::stop_token stop) const
{
    const QString path = obtainPath(modelName, folder, deadline, std::move(stop));
    // O_NOFOLLOW means a link put at the path after verification is refused rather than read. The
    // whole file is returned in memory.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        fail(Kind::Io, QStringLiteral("Cannot read Whisper model file %1").arg(path));
    }
    return file.readAll();
}

void WhisperModelDownloader::download(const WhisperModelCatalog::Entry& entry, const QString& path,
                                      Clock::time_point deadline, const std::stop_token& stop) const
{
    QUrl url = m_baseUrl;
    QString basePath = url.path();
    // A base path of "/models" and "ggml-tiny.bin" give "/models/ggml-tiny.bin", not
    // "/modelsggml-tiny.bin".
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    url.setPath(basePath + entry.fileName);
    if (!isAllowedUrl(url))
        failDownload(Kind::Download, Reason::refused,
                     QStringLiteral("Refusing to download the Whisper model from %1: only HTTPS is allowed, "
                                    "or plain HTTP to a literal loopback address such as 127.0.0.1").arg(url.toDisplayString()));

    // Created before the request, so a disk problem shows up before any network traffic.
    PartFile out(QFileInfo(path).path(), entry.fileName);

    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // With UserVerifiedRedirectPolicy, each redirect waits for redirectAllowed(), so every hop
    // passes isAllowedUrl; at most 5 are followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = network.get(request);

    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    std::optional<WhisperError> failure;
    std::optional<Reason> failureReason;
    // Only the first call records its cause, so a later timeout does not hide an earlier write
    // error. abort() leads to finished, which ends the loop.
    auto abortWith = [&](Kind kind, const QString& message, std::optional<Reason> reason = std::nullopt) {
        if (!failure) {
            failure = WhisperError(kind, message.toStdString());
            failureReason = reason;
        }
        reply->abort();
    };
    // Runs on each readyRead and once more after the loop. The bytes of a non-200 answer are read
    // and dropped; status 0 means no HTTP status attribute is set.
    auto consume = [&] {
        if (!reply->isOpen())
            return;  // aborted
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty() || failure)
            return;
        // Only a successful answer is the model; an error page is not written anywhere.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 0 && status != 200)
            return;
        received += chunk.size();
        // Checked before hashing or writing, so no more than entry.size bytes are ever written.
        if (received > entry.size) {
            abortWith(Kind::Verification,
                      QStringLiteral("Whisper model download is larger than the expected %1 bytes").arg(entry.size),
                      Reason::badFile);
            return;
        }
        hash.addData(chunk);
        if (!out.write(chunk)) {
            abortWith(Kind::Io, QStringLiteral("Cannot write Whisper model file %1: %2").arg(path, errnoText()), Reason::disk);
            return;
        }
        // Called on this thread after each written chunk, with the bytes so far and the pinned
        // total.
        if (m_config.progress)
            m_config.progress(received, entry.size);
    };

    // The local event loop blocks the calling thread until the reply finishes or is aborted.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
        if (isAllowedUrl(target))
            emit reply->redirectAllowed();
        else
            abortWith(Kind::Download,
                      QStringLiteral("Refusing a redirect of the Whisper model download to %1").arg(target.toDisplayString()),
                      Reason::refused);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, consume);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer watchdog;
    // Firing every 50 ms, the timer notices cancellation or the deadline even while no data
    // arrives.
    watchdog.setInterval(50);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        if (stop.stop_requested())
            abortWith(Kind::Cancelled, QStringLiteral("Whisper model download was cancelled"));
        else if (Clock::now() >= deadline)
            abortWith(Kind::TimedOut, QStringLiteral("Whisper model download timed out"));
    });
    watchdog.start();
    // If the reply has already finished, quit() would come too late, so the loop is not entered.
    if (!reply->isFinished())
        loop.exec();
    watchdog.stop();
    // Drains bytes that arrived after the last readyRead.
    consume();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString errorText = reply->errorString();
    const auto networkError = reply->error();
    reply->deleteLater();
    // A recorded failure wins over the status and network error, which abort() sets as well.
    if (failure) {
        if (failureReason)
            throw WhisperDownloadError(failure->kind(), *failureReason, failure->what());
        throw *failure;
    }
    // A status such as 404 with no recorded failure is a server error.
    if (status != 0 && status != 200)
        failDownload(Kind::Download, Reason::serverError, QStringLiteral("Whisper model download failed: HTTP status %1").arg(status));
    if (networkError != QNetworkReply::NoError) {
        // No answer at all is a connection problem; an answer broken off is the server's.
        const bool unreachable = status == 0 && (networkError == QNetworkReply::ConnectionRefusedError ||
                                                 networkError == QNetworkReply::HostNotFoundError ||
                                                 networkError == QNetworkReply::TimeoutError ||
                                                 networkError == QNetworkReply::NetworkSessionFailedError ||
                                                 networkError == QNetworkReply::TemporaryNetworkFailureError ||
                                                 networkError == QNetworkReply::UnknownNetworkError ||
                                                 networkError == QNetworkReply::ProxyConnectionRefusedError ||
                                                 networkError == QNetworkReply::ProxyNotFoundError);
        // HostNotFoundError with no status counts as unreachable; RemoteHostClosedError after a
        // 200 counts as a server error.
        failDownload(Kind::Download, unreachable ? Reason::unreachable : Reason::serverError,
                     QStringLiteral("Whisper model download failed: %1").arg(errorText));
    }
    // Fewer bytes than announced: the transfer was broken off (more is caught as it arrives).
    if (received < entry.size)
        failDownload(Kind::Download, Reason::serverError,
                     QStringLiteral("Whisper model download failed: %1 bytes of %2 arrived").arg(received).arg(entry.size));
    // A mismatch throws before place(), so the destructor deletes the temporary file.
    if (hash.result().toHex() != entry.sha256Hex.toLower())
        failDownload(Kind::Verification, Reason::badFile, QStringLiteral("Whisper model download does not match its SHA-256"));
    // The hash matched in memory; obtainPath verifies the placed file once more from disk.
    out.place(path);
}
