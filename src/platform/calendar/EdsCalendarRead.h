#pragma once

#include "platform/calendar/CalendarEvent.h"
#include "platform/calendar/CalendarServiceCheck.h"

#include <QString>
#include <QStringList>

#include <vector>

typedef struct _GCancellable GCancellable;

// What EdsCalendarStore asks of the desktop's calendar service, each call on a worker thread
// (the service's calls block): the calendars it lists, and one calendar's events in a period.
// Every call is given a Cancellation, which the store cancels when it gives the call up.
namespace EdsCalendarRead {

// Ends the service's calls of one read as soon as they can.
class Cancellation {
public:
    Cancellation();
    ~Cancellation();
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;

    void cancel();  // any thread
    GCancellable* cancellable() const { return m_cancellable; }

private:
    GCancellable* m_cancellable;
};

// A calendar as the service lists it.
struct SourceInfo {
    QString uid;
    QString name;  // as the user named it, capped
};

// The service's enabled calendars, or why it cannot list them.
struct Listing {
    CalendarServiceCheck::Outcome outcome = CalendarServiceCheck::Outcome::noAnswer;
    std::vector<SourceInfo> calendars;
    QString problem;  // for the log (libraries missing: for the user)
};

// What is asked of one calendar.
struct SourceQuery {
    QString uid;
    QString name;
    qint64 start = 0;  // seconds since 1970
    qint64 end = 0;
    QString userAddress;
    qint64 answerLimit = 0;  // bytes
};

// How a read of one calendar ended.
struct SourceAnswer {
    enum class Outcome { read, gone, failed, tooLarge };
    Outcome outcome = Outcome::failed;
    std::vector<CalendarEvent> events;
    QString problem;    // failed: why
    QStringList notes;  // for the log, each said once
};

Listing listCalendars(const Cancellation& cancel);
SourceAnswer readSource(const SourceQuery& query, const Cancellation& cancel);

// Whether something from `start` to `end` overlaps the period [periodStart, periodEnd); a moment
// (or one without an end) belongs to it when it lies inside.
bool overlapsPeriod(const Instant& start, const std::optional<Instant>& end, qint64 periodStart, qint64 periodEnd);

}  // namespace EdsCalendarRead
