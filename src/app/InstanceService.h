#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The running copy's side of the hand-over: the desktop's interface for a running application,
// org.freedesktop.Application, on the app's bus name and the object path the desktop derives from
// it. A second start (or the desktop itself) calls Activate; the running copy then shows its main
// window, using the desktop's activation token from the platform data. Open is the same (the
// app opens no files); the app has no actions. Calls arrive through the event loop.
class InstanceService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    using Activation = std::function<void(const QVariantMap& platformData)>;

    InstanceService(QDBusConnection bus, const QString& serviceName, Activation activate, QObject* parent = nullptr);
    ~InstanceService() override;

    // Puts the object on the bus, then asks for the name. A name another process owns (a copy
    // on other data) is waited for in the bus's queue. False, with the reason logged, when
    // neither could be done (no bus): the app runs on, unreachable.
    bool publish();
    // Gives the name up (the app quits: a start from now on waits for this copy to end instead
    // of handing over to it).
    void withdraw();
    // Whether this process owns the name now.
    bool ownsName() const;

    // The object path of a D-Bus name, as the desktop entry specification derives it: dots
    // become slashes, dashes underscores ("com.example.my-app" -> "/com/example/my_app").
    static QString objectPathFor(const QString& serviceName);

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& actionName, const QVariantList& parameter,
                                     const QVariantMap& platformData);

private:
    QDBusConnection m_bus;
    QString m_serviceName;
    QString m_path;
    Activation m_activate;
    bool m_registered = false;
    bool m_nameRequested = false;
};
