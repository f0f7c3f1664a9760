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
    CalendarAuthorizationStatus authorizationStatus() const { return m_authorizationStatus; }
    bool hasPermission() const { return m_hasPermission; }

    // Whether full access to events is granted. A failed request gives false and changes nothing.
    QCoro::Task<bool> requestAccess();
    // Replaces upcomingMeetings with today's events (local day) that have not ended yet, each
    // recurring event once (see upcomingList), in their shown form. Only the rest of the day, from
    // now, is asked for: ended events are never shown, and with them out of the read, events
    // recurring every minute or second since the morning cannot crowd out the meetings still to
    // come. When the calendars cannot be read, the last list stays. Asynchronous: the calendar
    // service answers over the session bus, and the answer is sorted and cut on a worker thread,
    // so that the main thread only takes over the finished list.
    QCoro::Task<> fetchUpcomingMeetings();
    // The clock that says what now is (the system's by default).
    void setClock(std::function<QDateTime()> clock);

    // The list as it is published, from a store's answer: sorted by start (stable), each series
    // (events sharing an identifier, the occurrences of one recurring event) once at its
    // soonest occurrence, the soonest CalendarStore::kMaxEventsPerRefresh series, every text in
    // its shown form (CalendarTexts). Also how many occurrences and series the answer held.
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
    void authorizationStatusChanged();
    void hasPermissionChanged(bool hasPermission);

private:
    std::vector<CalendarEvent> m_upcomingMeetings;
    CalendarAuthorizationStatus m_authorizationStatus = CalendarAuthorizationStatus::notDetermined;
    bool m_hasPermission = false;
    std::shared_ptr<CalendarStore> m_eventStore;
    std::function<QDateTime()> m_clock;
};
