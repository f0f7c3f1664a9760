#pragma once

#include "app/InstanceLock.h"

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>

class BusHandOver;

// One copy of the app per user. A start first takes the data folder's lock (InstanceLock),
// before anything opens the store; the copy that holds it is the running copy, and only it
// recovers the meetings an earlier run left open. A start that finds the lock held hands over to
// the holder over the session bus (it shows its window) and ends. Where no lock can be made (a
// read-only or full disk, a data folder refused), the session bus name is the guard instead: the
// start that owns it runs, a later one hands over to it. Only a start that can neither lock nor
// reach a bus runs alone, and says so. A start that cannot reach the copy in its way says what
// is in the way and what to do, and ends without opening the store.
namespace SingleInstance {

// The app's bus name: the desktop entry's name, as the desktop looks the app up.
inline constexpr const char* kServiceName = "com.taldrix.lirra-notes";

struct Waits {
    // A copy started by an update waits this long for the copy before it to let go (it quits
    // right after starting this one; the wait is only a ceiling for a loaded machine).
    std::chrono::milliseconds relaunch{20000};
    // How long a start waits for the running copy to answer on the bus (it may have taken the
    // lock just before, and not be on the bus yet) or to let go of the lock (it is quitting), the
    // bus calls' own time included: a copy that hangs keeps a start this long and no longer.
    std::chrono::milliseconds holder{14000};
    std::chrono::milliseconds poll{100};
    // What a wait between two looks does (sleeps the poll interval; tests act there instead).
    std::function<void()> pause;
};

// What a refused start says: on standard error as one line, and in its message window.
struct Refusal {
    QString what;  // what is in the way, the file or process by name
    QString todo;  // what the person can do
    QString line() const;
};

struct Start {
    enum class Kind {
        run,         // this start runs the app
        handedOver,  // the running copy took over; exit 0
        unreachable, // the running copy could not be reached; `refusal` says so; exit 1
    };
    Kind kind = Kind::run;
    // run: whether this copy holds the lock (without it, it leaves interrupted meetings alone).
    bool holdsLock = false;
    // run without the lock: whether the bus name guards this copy (the BusHandOver owns it
    // until the app's own service takes it over); without either it runs alone.
    bool ownsBusName = false;
    // run without the lock: the log's warning; without the bus name too, what the window says.
    QString message;
    // unreachable: what the start says.
    Refusal refusal;
};

inline constexpr int kUnreachableExitCode = 1;

// Decides what this start does. Blocks for at most the waits above. `lock` is null when no lock
// can be made at all, `lockError` saying why.
Start claim(InstanceLock* lock, const QString& lockError, BusHandOver& bus, bool relaunch,
            const QVariantMap& platformData, const Waits& waits = {});

// What a start says of a running copy it could not reach (`detail`: why), naming its process
// (and its host when that is another) and the lock file it holds.
Refusal unreachable(const std::optional<InstanceLock::Holder>& holder, const QString& detail, const QString& lockFile,
                    const QString& thisHost);
// The same for a copy that owns the bus name (no lock could be made), process `pid`.
Refusal unreachableOnBus(qint64 pid, const QString& detail, const QString& lockError);

// The notice of a copy that runs with neither the lock nor the bus name.
QString aloneNotice(const QString& lockError);

}  // namespace SingleInstance
