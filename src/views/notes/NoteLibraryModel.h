#pragma once

#include "NoteListItem.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <vector>

class MinuteClock;

// The notes library as a list model, in library order: a load replaces every row (a reset),
// a save replaces one item in place (dataChanged), a delete removes rows. Each row also keeps
// its title and text folded for the search, so a keystroke compares without converting.
// The relative dates follow the minute clock: each tick signals that role of every row.
class NoteLibraryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the notes view model's unifiedItems")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,  // identifier text
        KindRole,                       // "standalone" or "enhanced"
        RowNameRole,                    // "noteListItem_" and the identifier's first group
        TitleRole,
        PreviewRole,                    // the card's preview of the content or the summary
        IsPinnedRole,
        RelativeDateRole,               // the date relative to now, named, full units
        MeetingTitleRole,
        ActionItemCountRole,
        TopicsRole,                     // the first two topics
        TopicOverflowRole,              // topics beyond the first two
    };
    Q_ENUM(Role)

    explicit NoteLibraryModel(QObject* parent = nullptr);

    // The clock the relative dates are counted from and moved on by: the app's one clock
    // unless a test sets its own (not owned).
    void setClock(MinuteClock* clock);
    Instant now() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }

    const NoteListItem& item(int row) const { return m_rows[size_t(row)].item; }
    const QString& foldedTitle(int row) const { return m_rows[size_t(row)].foldedTitle; }
    const QString& foldedText(int row) const { return m_rows[size_t(row)].foldedText; }
    std::vector<NoteListItem> items() const;
    int rowOf(const QUuid& id) const;  // -1 when absent

    void reset(std::vector<NoteListItem> items);
    // Replaces the row's item and signals every role of that row.
    void replace(int row, NoteListItem item);
    // Removes every row whose identifier is `id`.
    void removeAll(const QUuid& id);

signals:
    void countChanged();
    // A new minute: the relative dates have been signalled; a listener checks its own texts.
    void minuteTicked();

private:
    struct Row {
        NoteListItem item;
        QString foldedTitle;
        QString foldedText;
    };
    static Row makeRow(NoteListItem item);

    std::vector<Row> m_rows;
    QPointer<MinuteClock> m_clock;
    QMetaObject::Connection m_tick;
};
