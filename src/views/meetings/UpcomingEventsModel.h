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
#include <vector>

class MeetingViewModel;

// The day's calendar events that have not ended, the soonest kMaxShown of them, as rows of
// calendar event cards: the title (or its fallback), the time span, who attends, the meeting type
// guessed from the title, and the card's identifiers and accessibility labels. Starting an
// event's recording hands that very event to the application state.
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
    };
    Q_ENUM(Role)

    explicit UpcomingEventsModel(QObject* parent = nullptr);

    void setViewModel(MeetingViewModel* viewModel);
    // Tests and tools: a fixed clock (which events have ended), zone and locale.
    void setClock(std::function<QDateTime()> clock);
    void setTimeZone(const QTimeZone& zone);
    void setLocale(const QLocale& locale);

    int count() const { return int(m_events.size()); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const CalendarEvent& eventAt(int row) const { return m_events[std::size_t(row)]; }

    // Creates a meeting from the event of `row` and starts recording it (once per call).
    Q_INVOKABLE void startRecording(int row);
    // Re-reads the events from the application state, dropping those that have ended.
    void refresh();

signals:
    void countChanged();

private:
    std::vector<CalendarEvent> upcoming() const;

    QPointer<MeetingViewModel> m_viewModel;
    QMetaObject::Connection m_connection;
    std::vector<CalendarEvent> m_events;
    std::function<QDateTime()> m_clock;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QLocale m_locale = DateTexts::userLocale();
    QTimer m_expiry;
};
