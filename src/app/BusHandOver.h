#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

// The second start's side of the hand-over: asks the running copy, over the session bus, to
// show itself (org.freedesktop.Application.Activate on the app's bus name). It runs before any
// Qt application object exists (a second start may have no display, and one that finds the
// running copy gone becomes the running copy itself), so it talks to the bus through GDBus's
// blocking calls, which need no event loop. Only the copy whose process holds the data folder's
// lock counts: a name owned by another process (a copy on other data) is not reached.
class BusHandOver {
public:
    enum class Outcome {
        activated,  // the holder answered Activate
        noBus,      // no session bus to ask (none named, or it does not answer)
        notOnBus,   // the bus answers, but the holder does not own the name (yet, or any more)
        failed,     // the holder owns the name, but its answer was an error or never came
    };
    struct Result {
        Outcome outcome;
        QString detail;  // what went wrong, for the one line the start prints
    };

    // `address` is the bus's (sessionBusAddress()); empty: no bus.
    BusHandOver(const QString& address, const QString& serviceName);
    ~BusHandOver();
    BusHandOver(const BusHandOver&) = delete;
    BusHandOver& operator=(const BusHandOver&) = delete;

    // Asks the owner of the service name to Activate with `platformData`, when that owner is
    // the process `holderPid`. Blocks for at most the call's time limit.
    Result activate(qint64 holderPid, const QVariantMap& platformData);

    // The session bus's address as the environment gives it: DBUS_SESSION_BUS_ADDRESS, else the
    // user's bus socket in XDG_RUNTIME_DIR; empty when neither (no bus is started for the ask).
    static QString sessionBusAddress();

private:
    struct Connection;
    QString m_address;
    QString m_serviceName;
    std::unique_ptr<Connection> m_connection;
    QString m_connectError;
    bool m_connectTried = false;
};
