#pragma once

#include "platform/updates/Appcast.h"
#include "platform/updates/IUpdater.h"
#include "platform/updates/UpdateInstaller.h"
#include "platform/updates/UpdateSignature.h"
#include "platform/updates/UpdateUserDriver.h"

#include <QByteArray>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkReply;
class QSettings;

// Everything the updater is built with; nothing here comes from the environment or the
// user's settings. The public key and the https-only URL rule are compiled into the app and
// replaced only by tests, through this constructor argument.
struct UpdaterConfiguration {
    QString appName = QStringLiteral("Lirra Notes");
    QString currentVersion;  // the running build, compared with the feed's versions
    QString displayVersion;
    QByteArray publicKey;    // Ed25519, 32 bytes
    std::chrono::seconds checkInterval{std::chrono::hours(24)};
    updates::UrlPolicy urlPolicy;
    updates::InstallTarget installTarget;
    QString arch;  // the processor this build runs on (updates::buildMachine())
    QString systemVersion;
    std::chrono::milliseconds fetchTimeout{30000};
    std::chrono::milliseconds resetDelay{1000};
    QUrl releasePage;  // opened by "Install" where this copy cannot replace itself
};

// The app's own updater over an RSS update feed: scheduled and user-initiated checks, the
// choice of the newest build for this processor and this kind of copy, a download streamed
// into a private folder next to the app and checked for its length and Ed25519 signature before
// anything is installed, and the install of exactly the bytes verified (or only a notice where
// this copy cannot replace itself). A copy that the package manager or Flatpak updates never
// asks the feed. Its own state (automatic checks, last check, skipped version) lives in the
// "updater" group of `settings`. Main thread.
class AppcastUpdater : public IUpdater {
    Q_OBJECT

public:
    AppcastUpdater(UpdaterConfiguration configuration, QSettings& settings, UpdateUserDriver& driver,
                   QObject* parent = nullptr);
    ~AppcastUpdater() override;

    // Whether a meeting records now (the install waits for it) and how the app quits to start
    // `executable` once it has ended normally; `openUrl` shows a web page.
    void setBusyPredicate(std::function<bool()> busy) { m_busy = std::move(busy); }
    void setRelaunch(std::function<void(const QString& executable)> relaunch) { m_relaunch = std::move(relaunch); }
    void setUrlOpener(std::function<void(const QUrl&)> open) { m_openUrl = std::move(open); }

    StartResult start() override;
    bool canCheckForUpdates() const override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool value) override;
    QDateTime lastUpdateCheckDate() const override;
    void checkForUpdates() override;
    void resetUpdateCycleAfterShortDelay() override;
    void setFeedUrlProvider(FeedUrlProvider provider) override { m_feedUrl = std::move(provider); }

    QString skippedVersion() const;
    // When the next background check is due (invalid when none is armed).
    QDateTime nextScheduledCheck() const { return m_nextCheck; }

public slots:
    // The app calls this when recording starts or stops: a deferred install may go on.
    void busyChanged();

private:
    enum class Stage { Idle, Checking, Prompting, Downloading, Verifying, Deferred, Installing };

    void setStage(Stage stage);
    void check(bool userInitiated);
    void onFeed(QNetworkReply* reply, bool userInitiated);
    void fail(const QString& message, bool userInitiated);
    void endSession();
    void schedule();
    void onScheduledTimer();
    void onAnswer(UpdateUserDriver::Choice choice, const updates::AppcastItem& item);
    void download(const updates::AppcastItem& item);
    void transfer(const updates::AppcastItem& item);
    void onDownloaded(QNetworkReply* reply, const updates::AppcastItem& item);
    void verified(bool ok, const QByteArray& sha512, const updates::AppcastItem& item);
    void showUpdatedElsewhere();
    updates::ReleaseClaim claimFor(const updates::AppcastItem& item) const;
    void install();
    void cancelNetwork();
    QNetworkReply* get(const QUrl& url);
    void setLastCheck(const QDateTime& when);

    UpdaterConfiguration m_config;
    QSettings& m_settings;
    UpdateUserDriver& m_driver;
    FeedUrlProvider m_feedUrl;
    std::function<bool()> m_busy;
    std::function<void(const QString&)> m_relaunch;
    std::function<void(const QUrl&)> m_openUrl;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    // Shared with the verification's worker thread, which may still read it when a session
    // ends (a cancel, the app quitting).
    std::shared_ptr<updates::StagedDownload> m_download;
    QByteArray m_verifiedSha512;  // of m_download, once its signature is checked
    // The removal, at start, of what updates killed before they ended left beside the copy.
    QFuture<void> m_startCleanup;
    QTimer m_scheduled;
    QTimer m_reset;
    QTimer m_fetchLimit;
    QDateTime m_nextCheck;
    Stage m_stage = Stage::Idle;
    bool m_started = false;
    bool m_sessionUserInitiated = false;
    int m_session = 0;  // bumped when a session ends: late results of an old one are dropped
};
