#pragma once

#include <QObject>

// The update service as the "Check for Updates…" command sees it: whether a check can start
// now (false until the updater says otherwise) and the user-initiated check itself.
class UpdateCheckSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    using QObject::QObject;
    virtual bool canCheckForUpdates() const = 0;
    Q_INVOKABLE virtual void checkForUpdates() = 0;
signals:
    void canCheckForUpdatesChanged();
};
