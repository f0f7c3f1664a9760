#pragma once

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>

// The second start's side of the hand-over: asks the running copy, over the session bus, to
// show itself (org.freedesktop.Application.Activate on the app's bus name). It runs before any
// Qt application object exists (a start that finds the running copy gone becomes the running
// copy itself), so it talks to the bus through GDBus's blocking calls, which need no event loop.
// Where the data folder's lock decides, only the copy whose process holds it counts: a name owned
// by another process (a copy on other data) is not reached. Where no lock can be made, the name
// itself is the guard: a start takes it (claimName) or hands over to whoever has it.
//
// Every call is bounded by the time it is given: a running copy that hangs holds a start up for
// that long and no longer.
class BusHandOver {
public:
    enum class Outcome {
        activated,  // the holder answered Activate
        noBus,      // no session bus to ask (none named, or it does not answer)
        notOnBus,   // the bus answers, but the holder does not own the name (yet, or any more)
        refused,    // the name's owner answered with an error (it is starting: not serving yet)
        noAnswer,   // the name's owner did not answer within the time given
    };
    struct Result {
        Outcome outcome;
        QString detail;  // what went wrong, for the one line the start prints
        qint64 ownerPid = 0;  // the name's owner, when it was asked
    };

    enum class Claim {
        owned,        // this start owns the name now (until releaseName() or its end)
        ownedElsewhere,  // another process owns it
        noBus,
    };

    // `address` is the bus's (sessionBusAddress()); empty: no bus.
    BusHandOver(const QString& address, const QString& serviceName);
    ~BusHandOver();
    BusHandOver(const BusHandOver&) = delete;
    BusHandOver& operator=(const BusHandOver&) = delete;

    // Asks the owner of the service name to Activate with `platformData`, when that owner is
    // the process `holderPid` (any owner when it is 0). Blocks for at most `within`.
    Result activate(qint64 holderPid, const QVariantMap& platformData, std::chrono::milliseconds within);

    // Takes the service name for this process, without queueing for it. Blocks for at most
    // `within`. Owned: kept until releaseName(), which the app calls once its own service (on its
    // own connection, queued behind this one) is there to take it over at once.
    Claim claimName(std::chrono::milliseconds within, QString* detail = nullptr);
    void releaseName();
    bool ownsName() const { return m_ownsName; }
    // Leaves the bus (a name owned goes with the connection).
    void close();

    // Why the bus could not be reached, when it could not.
    QString connectError() const { return m_connectError; }

    // The session bus's address as the environment gives it: DBUS_SESSION_BUS_ADDRESS, else the
    // user's bus socket in XDG_RUNTIME_DIR; empty when neither (no bus is started for the ask).
    static QString sessionBusAddress();
    // What the process's libraries are told of the session bus before any of them looks for it:
    // with no address in the environment, the user's bus socket when there is one, else an
    // address that reaches nothing, so that no library starts a private bus of its own (the bus
    // libraries' autolaunch, which leaves a bus daemon behind that no later start finds).
    static void settleSessionBusAddress();
    // The address set when there is no bus at all.
    static constexpr const char* kNoBusAddress = "disabled:";

private:
    bool connect(std::chrono::milliseconds within);

    struct Connection;
    QString m_address;
    QString m_serviceName;
    std::unique_ptr<Connection> m_connection;
    QString m_connectError;
    bool m_connectTried = false;
    bool m_ownsName = false;
};
