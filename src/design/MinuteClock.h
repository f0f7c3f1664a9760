#pragma once

#include "platform/foundation/Instant.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;
class QTimer;

// The app's one clock for texts relative to now ("5 minutes ago", "Last checked: now"): it
// ticks when a minute of the wall clock begins, and every such text on screen is computed from
// `now` and refreshed by the tick, so it moves on while it is shown. A list refreshes its rows
// from the one tick (a dataChanged of the role), a QML binding by reading `now`: however many
// rows, one timer. Relative texts count whole minutes (DateTexts::relative), so a tick a
// minute keeps them exact. Main thread.
class MinuteClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The present moment, read anew; its NOTIFY is the minute tick.
    Q_PROPERTY(QDateTime now READ now NOTIFY ticked)

public:
    using Source = std::function<Instant()>;

    // `source` tells the time (tests hand in their own); the first tick comes at the next
    // minute of `source`. No default constructor: QML is to take shared() through create().
    explicit MinuteClock(Source source, QObject* parent = nullptr);

    // The process-wide clock, created on first use.
    static MinuteClock& shared();
    static MinuteClock* create(QQmlEngine*, QJSEngine*);

    QDateTime now() const { return m_source().toDateTime(); }
    Instant nowInstant() const { return m_source(); }
    // For tests: another time source; the texts follow it at once.
    void setSource(Source source);

    // How long the timer waits at `now`: what the wall clock has left of this minute, and a
    // little more, so that the tick lands inside the new minute.
    static int msUntilNextMinute(Instant now);

public slots:
    // A new minute: every relative text recomputes. The timer calls it; tests call it after
    // moving their source on.
    void tick();

signals:
    void ticked();

private:
    void schedule();

    Source m_source;
    QTimer* m_timer;  // the one timer, a child of the clock
};
