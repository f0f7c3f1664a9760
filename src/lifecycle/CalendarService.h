#pragma once

#include "model/Meeting.h"
#include "platform/calendar/CalendarStore.h"

#include <QDateTime>
#include <QObject>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Reads the user's calendars: today's events for the meeting list, a meeting made from an
// event, and the meeting type guessed from an event's title. Main thread only.
class CalendarService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasPermission READ hasPermission NOTIFY hasPermissionChanged)

public:
    static inline const QString kUntitledMeeting = QStringLiteral("Untitled Meeting");

    // On the desktop's calendar service.
    explicit CalendarService(QObject* parent = nullptr);
    explicit CalendarService(std::unique_ptr<CalendarStore> eventStore, QObject* parent = nullptr);
    ~CalendarService() override;

    const std::vector<CalendarEvent>& upcomingMeetings() const { return m_upcomingMeetings; }
    // The calendars (their names) that did not answer the last read: their events in
    // upcomingMeetings are the ones they gave before.
    const std::vector<QString>& silentCalendars() const { return m_silentCalendars; }
    CalendarAuthorizationStatus authorizationStatus() const { return m_authorizationStatus; }
    bool hasPermission() const { return m_hasPermission; }

    // Whether full access to events is granted. A failed request gives false and changes nothing.
    QCoro::Task<bool> requestAccess();
    // Replaces upcomingMeetings with today's events (local day) that have not ended yet, each
    // recurring event once (see upcomingList), in their shown form, and silentCalendars with the
    // calendars that did not answer. Only the rest of the day, from now, is asked for: ended
    // events are never shown, and with them out of the read, events recurring every minute or
    // second since the morning cannot crowd out the meetings still to come. The events of the
    // calendars that answered are published as soon as they have (the task ends with the whole
    // read's list). When the calendars cannot be listed at all, the last list stays.
    // Asynchronous: the calendar service answers over the session bus, and the answer is sorted
    // and cut on a worker thread, so that the main thread only takes over the finished list.
    QCoro::Task<> fetchUpcomingMeetings();
    // The clock that says what now is (the system's by default).
    void setClock(std::function<QDateTime()> clock);

    // The list as it is published, from a store's answer: sorted by start (stable), each series
    // (events of one calendar sharing an identifier, the occurrences of one recurring event) once
    // at its soonest occurrence, the soonest CalendarStore::kMaxEventsPerRefresh series, every
    // text in its shown form (CalendarTexts). An event's identifier is known to everyone it was
    // sent to: events of two calendars with the same identifier are one only where their
    // organiser and start agree, so that an invitation cannot stand in for another calendar's
    // meeting. Also how many occurrences and series the answer held.
    struct UpcomingList {
        std::vector<CalendarEvent> events;
        std::size_t occurrences = 0;
        std::size_t series = 0;
    };
    static UpcomingList upcomingList(std::vector<CalendarEvent> events);

    Meeting makeMeeting(const CalendarEvent& event) const;
    Participant makeParticipant(const CalendarAttendee& attendee, const CalendarEvent& event) const;
    static MeetingType inferMeetingType(const CalendarEvent& event);
    static MeetingType inferMeetingType(const std::optional<QString>& title);

signals:
    void upcomingMeetingsChanged();
    void silentCalendarsChanged();
    // A read of fetchUpcomingMeetings ended (answered or not), its list published.
    void readFinished();
    void authorizationStatusChanged();
    void hasPermissionChanged(bool hasPermission);

private:
    // Shapes `read` on a worker and publishes it, unless a later publication (by its number) was
    // applied meanwhile. `final`: the whole read's answer (its cut is logged).
    QCoro::Task<> publish(CalendarRead read, quint64 publication, bool final);
    void apply(UpcomingList list, std::vector<QString> silent);

    std::vector<CalendarEvent> m_upcomingMeetings;
    std::vector<QString> m_silentCalendars;
    quint64 m_publications = 0;  // numbered
    quint64 m_published = 0;     // the latest applied
    CalendarAuthorizationStatus m_authorizationStatus = CalendarAuthorizationStatus::notDetermined;
    bool m_hasPermission = false;
    std::shared_ptr<CalendarStore> m_eventStore;
    std::function<QDateTime()> m_clock;
};
