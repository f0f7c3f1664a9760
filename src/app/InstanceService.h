#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The running copy's side of the hand-over: the desktop's interface for a running application,
// org.freedesktop.Application, on the app's bus name and the object path the desktop derives from
// it. A second start (or the desktop itself) calls Activate; the running copy then shows its main
// window, using the desktop's activation token from the platform data. Open is the same (the
// app opens no files); the app has no actions. Calls arrive through the event loop.
//
// The window is shown once for any number of calls that arrive together: one showing is pending
// at a time, with the newest call's tokens. A token larger than a desktop ever makes
// (kMaxTokenBytes) is left out. A caller that waits for the answer gets it once this copy has
// seen that it is still there: a call whose caller is gone by then (it gave up on a copy that was
// stopped) shows nothing, and one answered earlier could not be told from it, since a start that
// has its answer ends at once.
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

    // The largest activation token or startup id taken from the platform data: desktops make
    // them of a few dozen bytes.
    static constexpr qsizetype kMaxTokenBytes = 4096;
    // How many waiting callers are looked up when the window is about to show.
    static constexpr qsizetype kLookedUpCallers = 8;
    // The platform data as it is handed on: the desktop's tokens (strings of at most
    // kMaxTokenBytes), nothing else.
    static QVariantMap acceptedPlatformData(const QVariantMap& platformData);

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& actionName, const QVariantList& parameter,
                                     const QVariantMap& platformData);

private:
    void request(const QVariantMap& platformData);
    void deliver();

    QDBusConnection m_bus;
    QString m_serviceName;
    QString m_path;
    Activation m_activate;
    bool m_registered = false;
    bool m_nameRequested = false;
    // The showing pending, with the newest call's tokens, and the calls it stands for whose
    // callers wait for their answers (the last few; earlier ones are answered as they drop out).
    bool m_pending = false;
    QVariantMap m_pendingData;
    bool m_pendingForSomeone = false;
    QList<QDBusMessage> m_pendingCalls;
};
