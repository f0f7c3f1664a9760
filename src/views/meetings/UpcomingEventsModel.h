#pragma once

#include "platform/calendar/CalendarEvent.h"
#include "platform/foundation/DateTexts.h"

#include <QAbstractListModel>
#include <QLocale>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

class MeetingViewModel;

// The day's calendar events that have not ended, the soonest kMaxShown of them, as rows of
// calendar event cards: the title (or its fallback), the time span, who attends, the meeting type
// guessed from the title, the calendar (where the events come from more than one), and the card's
// identifiers and accessibility labels. After them, one quiet line for each calendar that did not
// answer the last read ("Calendar “Personal” is not answering"): its events shown are the ones it
// gave before. Starting an event's recording hands that very event to the application state.
class UpcomingEventsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MeetingListController")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // Rows at most: what a person looks through before the meetings below.
    static constexpr int kMaxShown = 20;

    enum Role {
        TitleRole = Qt::UserRole + 1,
        TimeTextRole,
        ParticipantsTextRole,
        HasAttendeesRole,
        MeetingTypeRole,
        AccessibilityLabelRole,
        CardIdentifierRole,
        StartIdentifierRole,
        StartAccessibilityLabelRole,
        CalendarTextRole,  // the event's calendar, where the events come from more than one; else empty
        NoticeRole,        // a line about a calendar that did not answer; empty on an event's row
    };
    Q_ENUM(Role)

    explicit UpcomingEventsModel(QObject* parent = nullptr);

    void setViewModel(MeetingViewModel* viewModel);
    // Tests and tools: a fixed clock (which events have ended), zone and locale.
    void setClock(std::function<QDateTime()> clock);
    void setTimeZone(const QTimeZone& zone);
    void setLocale(const QLocale& locale);

    // Rows: events, then notices.
    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The event of `row`; nothing on a notice's row.
    const CalendarEvent* eventAt(int row) const;
    // The line for a calendar that did not answer.
    static QString silenceNotice(const QString& calendarName);

    // Creates a meeting from the event of `row` and starts recording it (once per call).
    Q_INVOKABLE void startRecording(int row);
    // Re-reads the events (and the calendars that did not answer) from the application state,
    // dropping the events that have ended.
    void refresh();

signals:
    void countChanged();

private:
    struct Row {
        std::optional<CalendarEvent> event;
        QString notice;
        friend bool operator==(const Row&, const Row&) = default;
    };
    std::vector<Row> upcoming() const;
    bool fromSeveralCalendars() const;
    QString cardIdentifier(int row) const;

    QPointer<MeetingViewModel> m_viewModel;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_silenceConnection;
    std::vector<Row> m_rows;
    bool m_namesCalendars = false;  // CalendarTextRole says the calendar
    std::function<QDateTime()> m_clock;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QLocale m_locale = DateTexts::userLocale();
    QTimer m_expiry;
};
