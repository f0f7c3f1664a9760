#include "WhisperModelDownloader.h"

#include "WhisperError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <optional>

namespace {

using Kind = WhisperError::Kind;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(Kind kind, const QString& message)
{
    throw WhisperError(kind, message.toStdString());
}

void checkTime(Clock::time_point deadline, const std::stop_token& stop)
{
    if (stop.stop_requested())
        fail(Kind::Cancelled, QStringLiteral("Whisper model download was cancelled"));
    if (Clock::now() >= deadline)
        fail(Kind::TimedOut, QStringLiteral("Whisper model download timed out"));
}

// The file's bytes when it exists and matches its pin; otherwise nothing (and why, in problem).
std::optional<QByteArray> readVerified(const QString& path, const WhisperModelCatalog::Entry& entry, QString* problem)
{
    QFile file(path);
    if (!file.exists()) {
        *problem = QStringLiteral("missing");
        return std::nullopt;
    }
    if (file.size() != entry.size) {
        *problem = QStringLiteral("%1 bytes instead of %2").arg(file.size()).arg(entry.size);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly))
        fail(Kind::Io, QStringLiteral("Cannot read Whisper model file %1: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (bytes.size() != entry.size) {
        *problem = QStringLiteral("short read");
        return std::nullopt;
    }
    if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() != entry.sha256Hex.toLower()) {
        *problem = QStringLiteral("SHA-256 does not match");
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

WhisperModelDownloader::WhisperModelDownloader(Config config)
    : m_config(std::move(config))
{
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

QByteArray WhisperModelDownloader::obtain(const QString& modelName, const QString& folder, Clock::time_point deadline,
                                          std::stop_token stop) const
{
    const auto entry = m_config.catalog.find(modelName);
    if (!entry)
        fail(Kind::UnknownModel, QStringLiteral("Unknown Whisper model \"%1\"").arg(modelName));
    if (entry->fileName.isEmpty() || entry->fileName.contains(QLatin1Char('/')) || entry->fileName.startsWith(QLatin1Char('.')))
        fail(Kind::UnknownModel, QStringLiteral("Whisper model \"%1\" has an unusable file name").arg(modelName));

    // Models are kept in a folder of the app's own: a link there would put them elsewhere.
    if (QFileInfo(folder).isSymLink())
        fail(Kind::Io, QStringLiteral("The Whisper model folder %1 is a symbolic link; it is not used").arg(folder));
    if (!QDir().mkpath(folder))
        fail(Kind::Io, QStringLiteral("Cannot create the Whisper model folder %1").arg(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = QDir(folder).filePath(entry->fileName);

    QString problem;
    if (auto bytes = readVerified(path, *entry, &problem))
        return *bytes;

    // One download at a time per folder, across threads and processes.
    const QString lockPath = QDir(folder).filePath(QStringLiteral(".download.lock"));
    QLockFile lock(lockPath);
    lock.setStaleLockTime(0);  // a long download is not stale; a dead owner still is
    while (!lock.tryLock(100)) {
        if (lock.error() == QLockFile::PermissionError || lock.error() == QLockFile::UnknownError)
            fail(Kind::Io, QStringLiteral("Cannot lock the Whisper model folder %1").arg(folder));
        checkTime(deadline, stop);
    }
    QFile::setPermissions(lockPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Another loader may have finished the download while this one waited.
    if (auto bytes = readVerified(path, *entry, &problem))
        return *bytes;
    checkTime(deadline, stop);
    download(*entry, path, deadline, stop);
    if (auto bytes = readVerified(path, *entry, &problem))
        return *bytes;
    fail(Kind::Verification, QStringLiteral("Whisper model file %1 does not verify: %2").arg(path, problem));
}

void WhisperModelDownloader::download(const WhisperModelCatalog::Entry& entry, const QString& path,
                                      Clock::time_point deadline, const std::stop_token& stop) const
{
    QUrl url = m_baseUrl;
    QString basePath = url.path();
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    url.setPath(basePath + entry.fileName);
    if (!isAllowedUrl(url))
        fail(Kind::Download,
             QStringLiteral("Refusing to download the Whisper model from %1: only HTTPS is allowed, "
                            "or plain HTTP to a literal loopback address such as 127.0.0.1").arg(url.toDisplayString()));

    QSaveFile out(path);  // writes a temporary file beside it; commit() renames it into place
    if (!out.open(QIODevice::WriteOnly))
        fail(Kind::Io, QStringLiteral("Cannot write Whisper model file %1: %2").arg(path, out.errorString()));
    // Owner-only like everything in the app's folder (the temporary file takes it before the rename).
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = network.get(request);

    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    std::optional<WhisperError> failure;
    auto abortWith = [&](Kind kind, const QString& message) {
        if (!failure)
            failure = WhisperError(kind, message.toStdString());
        reply->abort();
    };
    auto consume = [&] {
        if (!reply->isOpen())
            return;  // aborted
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty() || failure)
            return;
        received += chunk.size();
        if (received > entry.size) {
            abortWith(Kind::Verification, QStringLiteral("Whisper model download is larger than the expected %1 bytes").arg(entry.size));
            return;
        }
        hash.addData(chunk);
        if (out.write(chunk) != chunk.size())
            abortWith(Kind::Io, QStringLiteral("Cannot write Whisper model file %1: %2").arg(path, out.errorString()));
    };

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
        if (isAllowedUrl(target))
            emit reply->redirectAllowed();
        else
            abortWith(Kind::Download, QStringLiteral("Refusing a redirect of the Whisper model download to %1").arg(target.toDisplayString()));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, consume);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer watchdog;
    watchdog.setInterval(50);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        if (stop.stop_requested())
            abortWith(Kind::Cancelled, QStringLiteral("Whisper model download was cancelled"));
        else if (Clock::now() >= deadline)
            abortWith(Kind::TimedOut, QStringLiteral("Whisper model download timed out"));
    });
    watchdog.start();
    if (!reply->isFinished())
        loop.exec();
    watchdog.stop();
    consume();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString errorText = reply->errorString();
    const auto networkError = reply->error();
    reply->deleteLater();
    if (failure)
        throw *failure;
    if (networkError != QNetworkReply::NoError)
        fail(Kind::Download, QStringLiteral("Whisper model download failed: %1").arg(errorText));
    if (status != 200)
        fail(Kind::Download, QStringLiteral("Whisper model download failed: HTTP status %1").arg(status));
    if (received != entry.size)
        fail(Kind::Verification, QStringLiteral("Whisper model download has %1 bytes instead of %2").arg(received).arg(entry.size));
    if (hash.result().toHex() != entry.sha256Hex.toLower())
        fail(Kind::Verification, QStringLiteral("Whisper model download does not match its SHA-256"));
    if (!out.commit())
        fail(Kind::Io, QStringLiteral("Cannot save Whisper model file %1: %2").arg(path, out.errorString()));
}
