/*
 * Decides whether this start runs, hands over to a copy already running, or is refused.
 * Claim::decide tries the lock first, polls it during a relaunch wait, then hands over: it asks
 * the holder over the bus to take over while still retrying the lock until the holder wait ends.
 * When there is no lock, or acquiring finds it unavailable, byBusName lets claiming the bus name
 * decide instead. The refusal builders turn the last failure detail into the text and advice a
 * refused start shows. Claim keeps references to its arguments, so it lives only inside one
 * claim() call.
 */
#include "app/SingleInstance.h"

#include "app/BusHandOver.h"

#include <QDeadlineTimer>
#include <QSysInfo>
#include <QThread>

namespace SingleInstance {

QString Refusal::line() const
{
    // Both halves go on one line after the program prefix, with a single space between them.
    return QStringLiteral("lirra-notes: %1 %2").arg(what, todo);
}

Refusal unreachable(const std::optional<InstanceLock::Holder>& holder, const QString& detail, const QString& lockFile,
                    const QString& thisHost)
{
    // With no readable holder there is no process id, so the advice points at the lock file rather
    // than at a process.
    if (!holder) {
        return {QStringLiteral("Another process holds the lock file “%1” of Lirra Notes, and the file does not say which "
                               "process it is (%2).")
                    .arg(lockFile, detail),
                QStringLiteral("Find it with “fuser -v %1”, end it, then start Lirra Notes again.").arg(lockFile)};
    }
    // An empty hostname counts as this host. A holder on another host cannot be ended from here,
    // so the text names that host. For example, holder "a" seen from "b" gives "process 42 on a".
    const bool elsewhere = !holder->hostname.isEmpty() && holder->hostname != thisHost;
    const QString who = elsewhere ? QStringLiteral("process %1 on %2").arg(holder->pid).arg(holder->hostname)
                                  : QStringLiteral("process %1").arg(holder->pid);
    return {QStringLiteral("Lirra Notes is already running as %1, which this start cannot reach: %2. It holds the lock "
                           "file “%3”.")
                .arg(who, detail, lockFile),
            elsewhere ? QStringLiteral("End Lirra Notes on %1, then start it again here.").arg(holder->hostname)
                      : QStringLiteral("Switch to its window if it shows one, or end process %1 (for example with “kill %1”) "
                                       "and start Lirra Notes again.")
                            .arg(holder->pid)};
}

Refusal unreachableOnBus(qint64 pid, const QString& detail, const QString& lockError)
{
    // A pid of zero or less means the bus owner's process was never learned, so no process is
    // named.
    const QString who = pid > 0 ? QStringLiteral("process %1").arg(pid) : QStringLiteral("another process");
    return {QStringLiteral("Lirra Notes is already running as %1, which owns the session bus name %2, and this start "
                           "cannot reach it: %3. (No lock could be made in the data folder: %4.)")
                .arg(who, QString::fromLatin1(kServiceName), detail, lockError),
            pid > 0 ? QStringLiteral("Switch to its window if it shows one, or end process %1 (for example with “kill %1”) "
                                     "and start Lirra Notes again.")
                          .arg(pid)
                    : QStringLiteral("End the other copy of Lirra Notes and start it again.")};
}

QString aloneNotice(const QString& lockError)
{
    return QStringLiteral("This copy of Lirra Notes cannot tell whether another copy runs: no lock can be made in its "
                          "data folder (%1) and there is no session bus. Start it only once.")
        .arg(lockError);
}

namespace {

class Claim {
public:
    Claim(InstanceLock* lock, const QString& lockError, BusHandOver& bus, bool relaunch, const QVariantMap& platformData,
          const Waits& waits)
        : m_lock(lock), m_lockError(lockError), m_bus(bus), m_relaunch(relaunch), m_platformData(platformData),
          m_waits(waits)
    {
    }

    Start decide()
    {
        // A null lock means none can be made at all, so the bus name is the only guard.
        if (!m_lock)
            return byBusName();
        if (auto start = tryToRun())
            return *start;
        // Started by an update: the copy before quits right after starting this one.
        if (m_relaunch) {
            // This deadline is separate from the holder wait that handOverToHolder starts
            // afterwards, so a relaunched start can block for both waits in turn.
            const QDeadlineTimer deadline(m_waits.relaunch);
            while (!deadline.hasExpired()) {
                pause();
                if (auto start = tryToRun())
                    return *start;
            }
        }
        return handOverToHolder();
    }

private:
    void pause() const
    {
        // A supplied pause replaces the sleep entirely; otherwise the thread sleeps one poll
        // interval.
        if (m_waits.pause)
            m_waits.pause();
        else
            QThread::msleep(quint64(m_waits.poll.count()));
    }

    static std::chrono::milliseconds left(const QDeadlineTimer& deadline)
    {
        // Clamped at zero so a bus call is never handed a negative budget.
        return std::chrono::milliseconds(qMax<qint64>(0, deadline.remainingTime()));
    }

    // Takes the lock when it is free: nothing when another process holds it.
    std::optional<Start> tryToRun()
    {
        switch (m_lock->acquire()) {
        case InstanceLock::State::held:
            // Running with the lock: holdsLock is true and ownsBusName is false.
            return Start{Start::Kind::run, true, false, {}, {}};
        case InstanceLock::State::unavailable:
            // The lock proved impossible at acquire time. Its own error text replaces the one the
            // caller gave, so the bus-name messages report the real cause.
            m_lockError = m_lock->errorText();
            return byBusName();
        case InstanceLock::State::heldElsewhere:
            // Held by another process: nullopt tells the caller to keep waiting or to hand over.
            break;
        }
        return std::nullopt;
    }

    // The holder may have just taken the lock (not on the bus yet) or be quitting (off the bus,
    // about to let go): wait for either, within the limit, the bus calls included.
    Start handOverToHolder()
    {
        const QDeadlineTimer deadline(m_waits.holder);
        QString detail;
        std::optional<InstanceLock::Holder> holder;
        while (true) {
            // Reread every round, because the process recorded in the lock file can change while
            // this start waits.
            holder = m_lock->holder();
            if (holder) {
                // The call gets only what is left of the deadline, so its own time counts against
                // the same holder wait.
                const BusHandOver::Result answer = m_bus.activate(holder->pid, m_platformData, left(deadline));
                if (answer.outcome == BusHandOver::Outcome::activated)
                    return {Start::Kind::handedOver, false, false, {}, {}};
                detail = answer.detail;
                // Without a bus there is nothing to wait for; a holder that let the time pass
                // without answering is not waited for again.
                if (answer.outcome == BusHandOver::Outcome::noBus || answer.outcome == BusHandOver::Outcome::noAnswer)
                    break;
            } else {
                // No holder is recorded yet; keep polling rather than calling the bus without a
                // process.
                detail = QStringLiteral("it wrote no process into it");
            }
            // Retried after every failed round, since a quitting holder may just have let go.
            if (auto start = tryToRun())
                return *start;
            if (deadline.hasExpired())
                break;
            pause();
        }
        // It may have let go at the very end.
        if (auto start = tryToRun())
            return *start;
        // The holder and detail come from the last round; unreachable compares the holder's host
        // with this one.
        return {Start::Kind::unreachable, false, false, {},
                unreachable(holder, detail, m_lock->filePath(), QSysInfo::machineHostName())};
    }

    // No lock can be made: the bus name decides. Its owner runs; a start that finds it owned
    // hands over to the owner, whoever that is.
    Start byBusName()
    {
        // Without a relaunch the timer is zero and already expired, so the relaunch pause below
        // never runs.
        const QDeadlineTimer relaunchDeadline(m_relaunch ? m_waits.relaunch : std::chrono::milliseconds(0));
        std::optional<QDeadlineTimer> deadline;
        QString detail;
        qint64 ownerPid = 0;
        while (true) {
            // Before the first activate there is no deadline yet, so the claim gets the whole
            // holder wait; after that it gets what is left.
            const std::chrono::milliseconds within = deadline ? left(*deadline) : m_waits.holder;
            // A claim always gets at least 1000 ms, even near the end; for example, 300 ms left
            // still gives 1000 ms.
            switch (m_bus.claimName(qMax(within, std::chrono::milliseconds(1000)), &detail)) {
            case BusHandOver::Claim::owned:
                // Running without the lock, guarded by the bus name; the message is a warning for
                // the log.
                return {Start::Kind::run, false, true,
                        QStringLiteral("No lock can be made in the data folder (%1): the session bus name %2 keeps a "
                                       "second copy out")
                            .arg(m_lockError, QString::fromLatin1(kServiceName)),
                        {}};
            case BusHandOver::Claim::noBus:
                // Neither lock nor bus: the start runs alone and carries the notice for its
                // window.
                return {Start::Kind::run, false, false, aloneNotice(m_lockError), {}};
            case BusHandOver::Claim::ownedElsewhere:
                break;
            }
            // Started by an update: the copy before gives the name up as it quits.
            if (!relaunchDeadline.hasExpired()) {
                pause();
                continue;
            }
            // The holder deadline starts only when the first activate is made, after any relaunch
            // wait.
            if (!deadline)
                deadline = QDeadlineTimer(m_waits.holder);
            const BusHandOver::Result answer = m_bus.activate(0, m_platformData, left(*deadline));
            // A pid learned once is kept even if later answers carry none, so the refusal can
            // still name it.
            if (answer.ownerPid > 0)
                ownerPid = answer.ownerPid;
            if (answer.outcome == BusHandOver::Outcome::activated)
                return {Start::Kind::handedOver, false, false, {}, {}};
            detail = answer.detail;
            // No bus, a holder that let its time pass, or a spent deadline all end the loop; any
            // other outcome is polled again.
            if (answer.outcome == BusHandOver::Outcome::noAnswer || answer.outcome == BusHandOver::Outcome::noBus
                || deadline->hasExpired())
                break;
            // Its owner is starting (not serving yet) or has just gone: look again.
            pause();
        }
        return {Start::Kind::unreachable, false, false, {}, unreachableOnBus(ownerPid, detail, m_lockError)};
    }

    // Not owned; null when no lock can be made.
    InstanceLock* m_lock;
    QString m_lockError;
    BusHandOver& m_bus;
    bool m_relaunch;
    // Held by reference, like m_bus and m_waits: the caller's objects must outlive this Claim.
    const QVariantMap& m_platformData;
    const Waits& m_waits;
};

}  // namespace

Start claim(InstanceLock* lock, const QString& lockError, BusHandOver& bus, bool relaunch,
            const QVariantMap& platformData, const Waits& waits)
{
    return Claim(lock, lockError, bus, relaunch, platformData, waits).decide();
}

}  // namespace SingleInstance
