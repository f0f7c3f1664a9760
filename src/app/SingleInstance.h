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
// the holder over the session bus (it shows its window) and ends; one that cannot reach the
// holder says so in one line, naming the holder's process, and ends without opening the store.
namespace SingleInstance {

// The app's bus name: the desktop entry's name, as the desktop looks the app up.
inline constexpr const char* kServiceName = "com.taldrix.lirra-notes";

struct Waits {
    // A copy started by an update waits this long for the copy before it to let go (it quits
    // right after starting this one; the wait is only a ceiling for a loaded machine).
    std::chrono::milliseconds relaunch{20000};
    // How long a start waits for the holder to answer on the bus (it may have taken the lock
    // just before, and not be on the bus yet) or to let go of the lock (it is quitting).
    std::chrono::milliseconds holder{15000};
    std::chrono::milliseconds poll{100};
    // What a wait between two looks does (sleeps the poll interval; tests act there instead).
    std::function<void()> pause;
};

struct Start {
    enum class Kind {
        run,         // this start runs the app
        handedOver,  // the running copy took over; exit 0
        unreachable, // the running copy could not be reached; `message` says so; exit 1
    };
    Kind kind = Kind::run;
    // run: whether this copy holds the lock (without it, it leaves interrupted meetings alone).
    bool holdsLock = false;
    // unreachable: the one line to print; run without the lock: the log's warning.
    QString message;
};

inline constexpr int kUnreachableExitCode = 1;

// Decides what this start does. Blocks for at most the waits above (and the bus's answer).
Start claim(InstanceLock& lock, BusHandOver& bus, bool relaunch, const QVariantMap& platformData,
            const Waits& waits = {});

// The one line for a holder that could not be reached (`detail`: why), naming its process (and
// its host when that is another).
QString unreachableLine(const std::optional<InstanceLock::Holder>& holder, const QString& detail,
                        const QString& thisHost);

}  // namespace SingleInstance
