#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

// What the app's update service needs of an updater: start it, ask for a check, the three
// values it mirrors (each reported through its signal as it changes), and the feed address
// asked of its owner at every request. Main thread.
class IUpdater : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    struct StartResult {
        bool ok = true;
        QString error;  // a description for the log when !ok
    };
    using FeedUrlProvider = std::function<QString()>;

    virtual StartResult start() = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    // Invalid when no check ever finished.
    virtual QDateTime lastUpdateCheckDate() const = 0;
    // A check the user asked for: its outcome is always shown.
    virtual void checkForUpdates() = 0;
    // After about a second, drops the armed and any pending background check and arms again
    // from the stored state, so that the next request uses the current feed address.
    virtual void resetUpdateCycleAfterShortDelay() = 0;
    virtual void setFeedUrlProvider(FeedUrlProvider provider) = 0;

signals:
    void canCheckForUpdatesChanged(bool value);
    void automaticallyChecksForUpdatesChanged(bool value);
    void lastUpdateCheckDateChanged(const QDateTime& value);
};
