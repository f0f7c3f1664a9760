#include "app/SingleInstance.h"

#include "app/BusHandOver.h"

#include <QDeadlineTimer>
#include <QSysInfo>
#include <QThread>

namespace SingleInstance {

QString unreachableLine(const std::optional<InstanceLock::Holder>& holder, const QString& detail,
                        const QString& thisHost)
{
    QString who;
    if (!holder)
        who = QStringLiteral("Lirra Notes is already running (its lock file names no process)");
    else if (!holder->hostname.isEmpty() && holder->hostname != thisHost)
        who = QStringLiteral("Lirra Notes is already running as process %1 on %2").arg(holder->pid).arg(holder->hostname);
    else
        who = QStringLiteral("Lirra Notes is already running as process %1").arg(holder->pid);
    return QStringLiteral("lirra-notes: %1, which this start cannot reach: %2.").arg(who, detail);
}

namespace {

// Takes the lock when it is free: nothing when another process holds it.
std::optional<Start> tryToRun(InstanceLock& lock)
{
    switch (lock.acquire()) {
    case InstanceLock::State::held:
        return Start{Start::Kind::run, true, {}};
    case InstanceLock::State::unavailable:
        return Start{Start::Kind::run, false,
                     QStringLiteral("The data folder's lock cannot be taken (%1): another copy may use the same "
                                    "data, so this one leaves meetings that were left open alone")
                         .arg(lock.errorText())};
    case InstanceLock::State::heldElsewhere:
        break;
    }
    return std::nullopt;
}

}  // namespace

Start claim(InstanceLock& lock, BusHandOver& bus, bool relaunch, const QVariantMap& platformData, const Waits& waits)
{
    const auto pause = [&waits] {
        if (waits.pause)
            waits.pause();
        else
            QThread::msleep(waits.poll.count());
    };
    if (auto start = tryToRun(lock))
        return *start;
    // Started by an update: the copy before quits right after starting this one.
    if (relaunch) {
        const QDeadlineTimer deadline(waits.relaunch);
        while (!deadline.hasExpired()) {
            pause();
            if (auto start = tryToRun(lock))
                return *start;
        }
    }

    // The holder may have just taken the lock (not on the bus yet) or be quitting (off the bus,
    // about to let go): wait for either, within the limit.
    const QDeadlineTimer deadline(waits.holder);
    QString detail;
    std::optional<InstanceLock::Holder> holder;
    while (true) {
        holder = lock.holder();
        if (holder) {
            const BusHandOver::Result answer = bus.activate(holder->pid, platformData);
            if (answer.outcome == BusHandOver::Outcome::activated)
                return {Start::Kind::handedOver, false, {}};
            detail = answer.detail;
            // Without a bus there is nothing to wait for.
            if (answer.outcome == BusHandOver::Outcome::noBus)
                break;
        } else {
            detail = QStringLiteral("its lock file names no process");
        }
        if (auto start = tryToRun(lock))
            return *start;
        if (deadline.hasExpired())
            break;
        pause();
    }
    return {Start::Kind::unreachable, false, unreachableLine(holder, detail, QSysInfo::machineHostName())};
}

}  // namespace SingleInstance
