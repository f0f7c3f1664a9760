#pragma once

#include "MeetingListRules.h"
#include "model/Meeting.h"
#include "platform/foundation/DateTexts.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class MeetingViewModel;

// The meetings of the application state as list rows with the card's texts and the date
// group. Follows MeetingViewModel::meetings by identity: an added or removed meeting is an
// inserted or removed row, a changed one a dataChanged of its row; only a reordering of the
// kept meetings resets. The groups move on at local midnight without a restart.
class MeetingListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MeetingListController")

public:
    enum Role {
        MeetingIdRole = Qt::UserRole + 1,
        TitleRole,
        DateTextRole,
        TypeTextRole,
        DurationTextRole,
        DateLineRole,  // date, type and duration as the card's one line
        ParticipantsTextRole,
        SummaryRole,
        ShowsSummaryRole,
        StatusRole,
        RowIdentifierRole,
        AccessibilityLabelRole,
        DateGroupRole,
        GroupTitleRole,
        GroupRankRole,  // also told when the start changes: the search model sorts on it
    };
    Q_ENUM(Role)

    using Clock = std::function<QDateTime()>;

    explicit MeetingListModel(QObject* parent = nullptr);
    ~MeetingListModel() override;

    // The meetings to follow (none: no rows).
    void setViewModel(MeetingViewModel* viewModel);
    // Tests and tools: a fixed clock, zone and locale. Defaults: the system's.
    void setClock(Clock clock);
    void setTimeZone(const QTimeZone& zone);
    void setLocale(const QLocale& locale);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // What a row keeps of its meeting: the card's fields, not the transcript or the notes.
    struct Entry {
        QUuid id;
        QString title;
        Instant startTime;
        std::optional<Instant> endTime;
        MeetingType meetingType = MeetingType::other;
        MeetingStatus status = MeetingStatus::draft;
        QStringList participantNames;
        std::optional<QString> summary;

        static Entry of(const Meeting& meeting);
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    const Entry& meetingAt(int row) const { return m_rows[std::size_t(row)].meeting; }
    meetinglist::DateGroup groupAt(int row) const { return m_rows[std::size_t(row)].group; }
    int rowOf(const QUuid& id) const;

    // Re-reads the clock and moves rows whose group changed (dataChanged of the group roles).
    void regroup();
    // When the midnight timer fires next, from the current clock.
    qint64 msecsToNextRegroup() const;

signals:
    // The group of some rows changed (a new day).
    void regrouped();

private:
    struct Row {
        Entry meeting;
        meetinglist::DateGroup group;
    };
    void sync();
    void scheduleRegroup();
    Row makeRow(const Meeting& meeting, const QDateTime& now) const;
    QDateTime now() const;

    QPointer<MeetingViewModel> m_viewModel;
    QMetaObject::Connection m_connection;
    std::vector<Row> m_rows;
    Clock m_clock;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QLocale m_locale = DateTexts::userLocale();
    QTimer m_midnight;
};
