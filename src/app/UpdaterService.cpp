/*
 * Wires an IUpdater into the app's update service: the constructor installs the feed address
 * provider, forwards the updater's three change signals onto the main thread, takes the updater's
 * current values as the first reports and then starts it. Each setter stores a value and emits
 * only when it differs, so repeated or echoed reports cause no signals. Checks and cycle resets go
 * straight to the updater while it still exists; the QPointer becomes null once it is destroyed.
 */
#include "app/UpdaterService.h"

#include "platform/foundation/Logging.h"
#include "platform/updates/IUpdater.h"
#include "settings/UserSettings.h"

#include <QCoreApplication>
#include <QThread>

namespace {

bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

UpdaterService::UpdaterService(IUpdater& updater, UserSettings& settings, QString baseUrl, QObject* parent)
    : UpdateCheckSource(parent), m_updater(&updater), m_settings(settings), m_baseUrl(std::move(baseUrl))
{
    // The provider is installed before start() so the updater can ask for the address from its
    // very first check.
    updater.setFeedUrlProvider([this] { return feedURLString(); });
    // Each report is applied at once on the main thread; one from elsewhere is moved there.
    auto onMain = [this](auto apply) {
        if (onMainThread())
            apply();
        else
            QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
    };
    connect(&updater, &IUpdater::canCheckForUpdatesChanged, this, [this, onMain](bool v) { onMain([this, v] { setCanCheck(v); }); });
    connect(&updater, &IUpdater::automaticallyChecksForUpdatesChanged, this,
            [this, onMain](bool v) { onMain([this, v] { setAutomaticallyChecksForUpdates(v); }); });
    connect(&updater, &IUpdater::lastUpdateCheckDateChanged, this,
            [this, onMain](const QDateTime& v) { onMain([this, v] { setLastCheck(v); }); });
    // The initial values, as the first reports.
    setCanCheck(updater.canCheckForUpdates());
    setAutomaticallyChecksForUpdates(updater.automaticallyChecksForUpdates());
    setLastCheck(updater.lastUpdateCheckDate());

    // Started last, after the provider and mirrored values are in place.
    const IUpdater::StartResult started = updater.start();
    if (!started.ok)
        qCCritical(lcUpdaterService, "Updater failed to start: %s", qUtf8Printable(started.error));
}

void UpdaterService::checkForUpdates()
{
    if (m_updater)
        m_updater->checkForUpdates();
}

void UpdaterService::resetUpdateCycleAfterShortDelay()
{
    if (m_updater)
        m_updater->resetUpdateCycleAfterShortDelay();
}

QString UpdaterService::feedURLString() const
{
    // Reads the setting on every call, so toggling beta changes the next check's feed: a base
    // ending in "/" yields base + "release/appcast.xml" or base + "beta/appcast.xml".
    return m_baseUrl + (m_settings.betaUpdatesEnabled() ? QStringLiteral("beta") : QStringLiteral("release"))
        + QStringLiteral("/appcast.xml");
}

void UpdaterService::setCanCheck(bool value)
{
    if (value == m_canCheck)
        return;
    m_canCheck = value;
    emit canCheckForUpdatesChanged();
}

void UpdaterService::setAutomaticallyChecksForUpdates(bool value)
{
    if (value == m_automatic)
        return;
    m_automatic = value;
    emit automaticallyChecksForUpdatesChanged();
    // Only reached on a real change, so the updater's echoing signal with the same value stops at
    // the check above instead of looping.
    if (m_updater)
        m_updater->setAutomaticallyChecksForUpdates(value);
}

void UpdaterService::setLastCheck(const QDateTime& value)
{
    // Two absent dates are equal; present ones compare by value.
    if (value.isValid() == m_lastCheck.isValid() && (!value.isValid() || value == m_lastCheck))
        return;
    m_lastCheck = value;
    emit lastUpdateCheckDateChanged();
}
