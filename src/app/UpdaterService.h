#pragma once

#include "app/UpdateCheckSource.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "platform/updates/IUpdater.h"

class UserSettings;

// The app's one update service over its updater: starts it, mirrors whether a check can start
// now, the automatic-check choice (written back to the updater only on a real change, so the
// updater's echo stops here) and the last check time, and answers the updater's question for
// the feed address with the release or the beta channel, read afresh each time. Main thread.
class UpdaterService : public UpdateCheckSource {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the application")
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE setAutomaticallyChecksForUpdates
                   NOTIFY automaticallyChecksForUpdatesChanged)
    Q_PROPERTY(QDateTime lastUpdateCheckDate READ lastUpdateCheckDate NOTIFY lastUpdateCheckDateChanged)

public:
    // The update server's base address: https, ending in "/".
    static constexpr const char* kUpdateBaseUrl = "https://taldrix.com/lirra-notes/updates/";

    UpdaterService(IUpdater& updater, UserSettings& settings, QString baseUrl = QString::fromLatin1(kUpdateBaseUrl),
                   QObject* parent = nullptr);

    bool canCheckForUpdates() const override { return m_canCheck; }
    void checkForUpdates() override;
    bool automaticallyChecksForUpdates() const { return m_automatic; }
    void setAutomaticallyChecksForUpdates(bool value);
    // Invalid while no check has run.
    QDateTime lastUpdateCheckDate() const { return m_lastCheck; }
    IUpdater* updater() const { return m_updater; }
    QString feedURLString() const;

    Q_INVOKABLE void resetUpdateCycleAfterShortDelay();

signals:
    void automaticallyChecksForUpdatesChanged();
    void lastUpdateCheckDateChanged();

private:
    void setCanCheck(bool value);
    void setLastCheck(const QDateTime& value);

    QPointer<IUpdater> m_updater;
    UserSettings& m_settings;
    QString m_baseUrl;
    bool m_canCheck = false;
    bool m_automatic = false;
    QDateTime m_lastCheck;
};
