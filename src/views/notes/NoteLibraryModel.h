#pragma once

#include "NoteListItem.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

// The notes library as a list model, in library order: a load replaces every row (a reset),
// a save replaces one item in place (dataChanged), a delete removes rows. Each row also keeps
// its title and text folded for the search, so a keystroke compares without converting.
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

    using Clock = std::function<Instant()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    Instant now() const { return m_clock(); }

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

private:
    struct Row {
        NoteListItem item;
        QString foldedTitle;
        QString foldedText;
    };
    static Row makeRow(NoteListItem item);

    std::vector<Row> m_rows;
    Clock m_clock;
};
