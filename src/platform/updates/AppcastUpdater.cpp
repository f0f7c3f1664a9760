#include "platform/updates/AppcastUpdater.h"

#include "platform/foundation/Logging.h"
#include "platform/updates/UpdateSignature.h"
#include "platform/updates/UpdateVersion.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QtConcurrent>

#include <limits>

LIRRA_LOGGING_CATEGORY(lcUpdater, "Updater")

using namespace updates;

namespace {

constexpr const char* kAutoKey = "updater/automaticallyChecks";
constexpr const char* kLastKey = "updater/lastCheck";
constexpr const char* kSkipKey = "updater/skippedVersion";
constexpr const char* kRefusedRedirect = "lirraRefusedRedirect";
constexpr const char* kTooLarge = "lirraTooLarge";
constexpr const char* kTimedOut = "lirraTimedOut";
constexpr const char* kNotSaved = "lirraNotSaved";

// A fetch that failed: what the user reads, in plain words, and the technical detail, which
// goes to the log only.
struct NetworkFailure {
    QString message;
    QString detail;
    bool failed() const { return !message.isEmpty(); }
};

NetworkFailure networkFailure(QNetworkReply* reply)
{
    const QString address = reply->url().toDisplayString();
    if (reply->property(kRefusedRedirect).toBool())
        return {QStringLiteral("The update server sent the request on to an address that is not secure, so it was "
                               "not followed."),
                QStringLiteral("a redirect from %1 to an address that is not https was refused").arg(address)};
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && status != 200)
        return {QStringLiteral("The update server could not provide the update right now. Try again later."),
                QStringLiteral("%1 answered with HTTP status %2").arg(address).arg(status)};
    if (reply->property(kTimedOut).toBool() || reply->error() != QNetworkReply::NoError || status == 0)
        return {QStringLiteral("Could not reach the update server. Check your connection and try again."),
                reply->property(kTimedOut).toBool()
                    ? QStringLiteral("%1 did not answer in time").arg(address)
                    : QStringLiteral("%1: %2").arg(address, reply->errorString())};
    return {};
}

} // namespace

AppcastUpdater::AppcastUpdater(UpdaterConfiguration configuration, QSettings& settings, UpdateUserDriver& driver,
                               QObject* parent)
    : IUpdater(parent)
    , m_config(std::move(configuration))
    , m_settings(settings)
    , m_driver(driver)
{
    m_scheduled.setSingleShot(true);
    connect(&m_scheduled, &QTimer::timeout, this, &AppcastUpdater::onScheduledTimer);
    m_reset.setSingleShot(true);
    connect(&m_reset, &QTimer::timeout, this, [this] {
        // A background check still fetching is dropped; one the user asked for goes on.
        if (m_stage == Stage::Checking && !m_sessionUserInitiated)
            endSession();
        else
            schedule();
    });
    m_fetchLimit.setSingleShot(true);
    connect(&m_fetchLimit, &QTimer::timeout, this, [this] {
        if (m_reply) {
            m_reply->setProperty(kTimedOut, true);
            m_reply->abort();
        }
    });
}

AppcastUpdater::~AppcastUpdater()
{
    cancelNetwork();
}

IUpdater::StartResult AppcastUpdater::start()
{
    // What updates left beside the copy when it was killed goes at every start, whether or not
    // this copy can check for updates now; in the background, as a download first waits for it.
    if (m_config.installTarget.kind != InstallKind::NotifyOnly) {
        m_startCleanup = QtConcurrent::run([folder = QFileInfo(m_config.installTarget.path).absolutePath()] {
            if (const int removed = removeStaleStagedDownloads(folder); removed > 0)
                qCInfo(lcUpdater) << "Removed" << removed << "update download(s) left by a copy that was stopped";
        });
    }
    if (m_config.publicKey.size() != kPublicKeyBytes)
        return {false, QStringLiteral("the updater has no valid public key")};
    if (!isVersion(m_config.currentVersion))
        return {false, QStringLiteral("the running version \"%1\" cannot be compared").arg(m_config.currentVersion)};
    const QUrl feed(m_feedUrl ? m_feedUrl() : QString());
    if (!m_config.urlPolicy.accepts(feed))
        return {false, QStringLiteral("the update feed address is not https: %1").arg(feed.toDisplayString())};
    const bool before = canCheckForUpdates();
    m_started = true;
    if (before != canCheckForUpdates())
        emit canCheckForUpdatesChanged(canCheckForUpdates());
    schedule();
    return {};
}

bool AppcastUpdater::canCheckForUpdates() const
{
    return m_started && m_stage == Stage::Idle;
}

bool AppcastUpdater::automaticallyChecksForUpdates() const
{
    // Off until the user turns it on: a check is a request to the update server, and the app
    // otherwise talks to nothing outside this machine.
    return m_settings.value(QLatin1String(kAutoKey), false).toBool();
}

void AppcastUpdater::setAutomaticallyChecksForUpdates(bool value)
{
    if (value == automaticallyChecksForUpdates())
        return;
    m_settings.setValue(QLatin1String(kAutoKey), value);
    m_settings.sync();
    emit automaticallyChecksForUpdatesChanged(value);
    schedule();
}

QDateTime AppcastUpdater::lastUpdateCheckDate() const
{
    return QDateTime::fromString(m_settings.value(QLatin1String(kLastKey)).toString(), Qt::ISODateWithMs);
}

QString AppcastUpdater::skippedVersion() const
{
    return m_settings.value(QLatin1String(kSkipKey)).toString();
}

void AppcastUpdater::setLastCheck(const QDateTime& when)
{
    m_settings.setValue(QLatin1String(kLastKey), when.toUTC().toString(Qt::ISODateWithMs));
    m_settings.sync();
    emit lastUpdateCheckDateChanged(lastUpdateCheckDate());
}

void AppcastUpdater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    if (updatedElsewhere(m_config.installTarget.reason)) {
        showUpdatedElsewhere();
        return;
    }
    check(true);
}

void AppcastUpdater::showUpdatedElsewhere()
{
    // The package manager (or Flatpak) brings this copy's updates: the feed, which offers the
    // folder archive and the AppImage, has nothing for it, so it is not asked.
    setStage(Stage::Prompting);
    m_driver.showUpdatedElsewhere(m_config.installTarget.reason, [this, session = m_session](UpdateUserDriver::Choice choice) {
        if (session != m_session)
            return;
        if (choice == UpdateUserDriver::Choice::Install && m_config.releasePage.scheme() == QLatin1String("https")
            && m_openUrl)
            m_openUrl(m_config.releasePage);
        m_driver.dismiss();
        endSession();
    });
}

void AppcastUpdater::resetUpdateCycleAfterShortDelay()
{
    m_reset.start(int(m_config.resetDelay.count()));
}

void AppcastUpdater::busyChanged()
{
    if (m_stage == Stage::Deferred && !(m_busy && m_busy()))
        install();
}

void AppcastUpdater::setStage(Stage stage)
{
    const bool before = canCheckForUpdates();
    m_stage = stage;
    if (before != canCheckForUpdates())
        emit canCheckForUpdatesChanged(canCheckForUpdates());
}

void AppcastUpdater::schedule()
{
    m_scheduled.stop();
    m_nextCheck = {};
    if (!m_started || !automaticallyChecksForUpdates() || updatedElsewhere(m_config.installTarget.reason))
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime last = lastUpdateCheckDate();
    QDateTime due = last.isValid() ? last.addSecs(m_config.checkInterval.count()) : now;
    if (due < now)
        due = now;
    m_nextCheck = due;
    const qint64 ms = now.msecsTo(due);
    m_scheduled.start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

void AppcastUpdater::onScheduledTimer()
{
    // The timer does not count while the machine sleeps, and a long wait is cut to what a
    // timer holds: measure against the clock again.
    if (QDateTime::currentDateTimeUtc().msecsTo(m_nextCheck) > 1000) {
        const QDateTime due = m_nextCheck;
        m_scheduled.start(int(std::min<qint64>(QDateTime::currentDateTimeUtc().msecsTo(due), std::numeric_limits<int>::max())));
        return;
    }
    m_nextCheck = {};
    if (m_stage == Stage::Idle)
        check(false);
}

QNetworkReply* AppcastUpdater::get(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("%1/%2 (Linux; %3)").arg(m_config.appName, m_config.displayVersion, m_config.arch));
    // Every redirect is checked against the same rule as the first address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(int(m_config.fetchTimeout.count()));
    QNetworkReply* reply = m_network.get(request);
    connect(reply, &QNetworkReply::redirected, reply, [this, reply](const QUrl& to) {
        if (m_config.urlPolicy.accepts(to)) {
            emit reply->redirectAllowed();
        } else {
            reply->setProperty(kRefusedRedirect, true);
            reply->abort();
        }
    });
    return reply;
}

void AppcastUpdater::cancelNetwork()
{
    m_fetchLimit.stop();
    if (QNetworkReply* reply = m_reply.data()) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void AppcastUpdater::check(bool userInitiated)
{
    m_sessionUserInitiated = userInitiated;
    setStage(Stage::Checking);
    if (userInitiated) {
        m_driver.showChecking([this, session = m_session] {
            if (session != m_session)
                return;
            m_driver.dismiss();
            endSession();
        });
    }
    const QUrl url(m_feedUrl ? m_feedUrl() : QString());
    if (!m_config.urlPolicy.accepts(url)) {
        fail(QStringLiteral("The update feed address is not a secure (https) address."), userInitiated);
        return;
    }
    QNetworkReply* reply = get(url);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        if (received > kMaxFeedBytes || total > kMaxFeedBytes) {
            reply->setProperty(kTooLarge, true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, userInitiated, session = m_session] {
        if (session == m_session)
            onFeed(reply, userInitiated);
    });
    m_fetchLimit.start(int(m_config.fetchTimeout.count()));
}

void AppcastUpdater::onFeed(QNetworkReply* reply, bool userInitiated)
{
    m_fetchLimit.stop();
    m_reply = nullptr;
    reply->deleteLater();
    // Set whether the check worked or not, so that failing background checks do not repeat
    // at once.
    setLastCheck(QDateTime::currentDateTimeUtc());
    if (reply->property(kTooLarge).toBool()) {
        fail(QStringLiteral("The update feed is too large."), userInitiated);
        return;
    }
    if (const NetworkFailure failure = networkFailure(reply); failure.failed()) {
        qCWarning(lcUpdater).noquote() << "Fetching the update feed failed:" << failure.detail;
        fail(failure.message, userInitiated);
        return;
    }
    const ParseResult parsed = parseAppcast(reply->readAll());
    if (const auto* error = std::get_if<QString>(&parsed)) {
        fail(*error, userInitiated);
        return;
    }
    const Appcast& feed = std::get<Appcast>(parsed);
    SelectionCriteria criteria;
    criteria.currentVersion = m_config.currentVersion;
    criteria.arch = m_config.arch;
    // A copy that installs takes only builds of its own kind; one that only tells about new
    // versions hears of any.
    if (m_config.installTarget.kind != InstallKind::NotifyOnly)
        criteria.kind = claimFor({}).kind;
    criteria.systemVersion = m_config.systemVersion;
    criteria.skippedVersion = skippedVersion();
    criteria.userInitiated = userInitiated;
    const std::optional<AppcastItem> found = selectUpdate(feed.items, criteria);
    if (!found) {
        qCInfo(lcUpdater) << "No newer version";
        if (userInitiated)
            m_driver.showUpToDate(m_config.appName, m_config.displayVersion);
        endSession();
        return;
    }
    qCInfo(lcUpdater) << "Version" << found->version << "is available";
    setStage(Stage::Prompting);
    const NotifyReason reason =
        m_config.installTarget.kind == InstallKind::NotifyOnly ? m_config.installTarget.reason : NotifyReason::None;
    m_driver.showUpdateFound(*found, m_config.displayVersion, reason,
                             [this, item = *found, session = m_session](UpdateUserDriver::Choice choice) {
                                 if (session == m_session)
                                     onAnswer(choice, item);
                             });
}

void AppcastUpdater::fail(const QString& message, bool userInitiated)
{
    qCWarning(lcUpdater).noquote() << "Update check failed:" << message;
    if (userInitiated)
        m_driver.showError(message);
    endSession();
}

void AppcastUpdater::endSession()
{
    cancelNetwork();
    m_download.reset();
    ++m_session;
    setStage(Stage::Idle);
    schedule();
}

void AppcastUpdater::onAnswer(UpdateUserDriver::Choice choice, const AppcastItem& item)
{
    switch (choice) {
    case UpdateUserDriver::Choice::RemindLater:
        m_driver.dismiss();
        endSession();
        return;
    case UpdateUserDriver::Choice::Skip:
        m_settings.setValue(QLatin1String(kSkipKey), item.version);
        m_settings.sync();
        m_driver.dismiss();
        endSession();
        return;
    case UpdateUserDriver::Choice::Install:
        break;
    }
    if (m_config.installTarget.kind == InstallKind::NotifyOnly) {
        const QUrl page = item.releaseNotesLink.isValid() ? item.releaseNotesLink : m_config.releasePage;
        if (page.scheme() == QLatin1String("https") && m_openUrl)
            m_openUrl(page);
        m_driver.dismiss();
        endSession();
        return;
    }
    download(item);
}

ReleaseClaim AppcastUpdater::claimFor(const AppcastItem& item) const
{
    // What this copy is: the signature must say the build is for exactly that.
    const bool appImage = m_config.installTarget.kind == InstallKind::AppImage;
    return {item.version, QString::fromLatin1(appImage ? kKindAppImage : kKindFolder), m_config.arch};
}

void AppcastUpdater::download(const AppcastItem& item)
{
    if (!m_config.urlPolicy.accepts(item.enclosure.url)) {
        fail(QStringLiteral("The update's download address is not a secure (https) address."), true);
        return;
    }
    const InstallTarget& target = m_config.installTarget;
    // Whoever else can write the copy's folder could swap what is installed: such a copy does
    // not update itself (its folder may have been opened up since the app started).
    if (const QString shared = sharedFolderOf(target.path); !shared.isEmpty()) {
        fail(sharedFolderMessage(shared), true);
        return;
    }
    m_verifiedSha512.clear();
    setStage(Stage::Downloading);
    // Downloaded into a private folder beside the copy, so that putting it in place is a rename.
    // It is made off the main thread, after the start's clean-up, which it would otherwise find
    // holding the staging lock; what killed updates left there since goes first.
    struct Staging {
        std::shared_ptr<StagedDownload> download;
        QString error;
    };
    auto* watcher = new QFutureWatcher<Staging>(this);
    connect(watcher, &QFutureWatcher<Staging>::finished, this, [this, watcher, item, session = m_session] {
        watcher->deleteLater();
        if (session != m_session)
            return;  // cancelled meanwhile: the folder goes with the result
        const Staging staging = watcher->result();
        if (!staging.download) {
            fail(staging.error, true);
            return;
        }
        m_download = staging.download;
        transfer(item);
    });
    watcher->setFuture(QtConcurrent::run([cleanup = m_startCleanup, folder = QFileInfo(target.path).absolutePath()]() mutable {
        cleanup.waitForFinished();
        Staging staging;
        staging.download = StagedDownload::create(folder, &staging.error);
        return staging;
    }));
}

void AppcastUpdater::transfer(const AppcastItem& item)
{
    const qint64 length = item.enclosure.length;
    auto cancel = [this, session = m_session] {
        if (session != m_session)
            return;
        m_driver.dismiss();
        endSession();
    };
    m_driver.showDownloadProgress(0, length, cancel);
    QNetworkReply* reply = get(item.enclosure.url);
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, length, cancel] {
        const QByteArray chunk = reply->readAll();
        if (m_download->size() + chunk.size() > length) {
            reply->setProperty(kTooLarge, true);
            reply->abort();
            return;
        }
        if (!m_download->append(chunk)) {
            reply->setProperty(kNotSaved, true);
            reply->abort();
            return;
        }
        m_driver.showDownloadProgress(m_download->size(), length, cancel);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, item, session = m_session] {
        if (session == m_session)
            onDownloaded(reply, item);
    });
}

void AppcastUpdater::onDownloaded(QNetworkReply* reply, const AppcastItem& item)
{
    m_reply = nullptr;
    reply->deleteLater();
    if (reply->property(kTooLarge).toBool()) {
        fail(QStringLiteral("The downloaded update is larger than the feed says. It was not installed."), true);
        return;
    }
    if (reply->property(kNotSaved).toBool()) {
        fail(QStringLiteral("The update could not be saved next to the app. Check the free disk space."), true);
        return;
    }
    if (const NetworkFailure failure = networkFailure(reply); failure.failed()) {
        qCWarning(lcUpdater).noquote() << "Downloading the update failed:" << failure.detail;
        fail(failure.message, true);
        return;
    }
    if (m_download->size() != item.enclosure.length) {
        fail(QStringLiteral("The downloaded update is incomplete. It was not installed."), true);
        return;
    }
    setStage(Stage::Verifying);
    struct Verification {
        bool ok = false;
        QByteArray sha512;
    };
    auto* watcher = new QFutureWatcher<Verification>(this);
    connect(watcher, &QFutureWatcher<Verification>::finished, this, [this, watcher, item, session = m_session] {
        watcher->deleteLater();
        if (session == m_session)
            verified(watcher->result().ok, watcher->result().sha512, item);
    });
    // The bytes checked are those read back through the download's open descriptor, the same
    // that are installed later. The signature covers the version, the kind of copy and the
    // processor with the file: a signed build offered as another version, or for another kind
    // of copy or processor, fails here.
    std::shared_ptr<StagedDownload> download = m_download;
    watcher->setFuture(QtConcurrent::run([download, claim = claimFor(item), signature = item.enclosure.signature,
                                          key = m_config.publicKey] {
        Verification v;
        qint64 length = 0;
        v.ok = download->seal(&v.sha512, &length) && verifyStatement(claim, length, v.sha512, signature, key);
        return v;
    }));
}

void AppcastUpdater::verified(bool ok, const QByteArray& sha512, const AppcastItem& item)
{
    if (!ok) {
        qCWarning(lcUpdater) << "The download of version" << item.version << "has no valid signature";
        fail(QStringLiteral("The update is improperly signed. It was deleted and not installed."), true);
        return;
    }
    // Only a newer build than this one is ever put in place (the signed version is the one
    // compared).
    if (compareVersions(item.version, m_config.currentVersion).value_or(0) <= 0) {
        fail(QStringLiteral("The update is not newer than this version. It was deleted and not installed."), true);
        return;
    }
    m_verifiedSha512 = sha512;
    if (m_busy && m_busy()) {
        setStage(Stage::Deferred);
        m_driver.showInstallDeferred();
        return;
    }
    install();
}

void AppcastUpdater::install()
{
    setStage(Stage::Installing);
    m_driver.showInstalling();
    const InstallTarget& target = m_config.installTarget;
    // Exactly the file verified, through the descriptor held since: checked again right before
    // it is put in place.
    const InstallResult result = target.kind == InstallKind::AppImage
        ? installAppImage(*m_download, m_verifiedSha512, target.path)
        : installBundle(*m_download, m_verifiedSha512, target.path);
    // The download's folder goes, with what is left in it (the archive, the old copy).
    m_download.reset();
    if (!result.ok) {
        fail(result.error, true);
        return;
    }
    qCInfo(lcUpdater) << "Update installed; restarting";
    m_driver.dismiss();
    endSession();
    if (m_relaunch)
        m_relaunch(result.executable);
}
