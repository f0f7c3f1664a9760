/*
 * Keeps the notes library as rows, each holding an item plus its title and text folded once by
 * makeRow, so the search proxy compares stored strings. reset, replace and removeAll are the only
 * writers; each emits the reset, dataChanged or row-removal signals views need, and countChanged
 * when the count moves. A minute-clock connection re-signals RelativeDateRole for every row each
 * tick, then emits minuteTicked.
 */
#include "NoteLibraryModel.h"

#include "NoteFormatting.h"
#include "design/MinuteClock.h"
#include "platform/foundation/DateTexts.h"
#include "platform/foundation/Uuid.h"

NoteLibraryModel::NoteLibraryModel(QObject* parent) : QAbstractListModel(parent)
{
    setClock(&MinuteClock::shared());
}

void NoteLibraryModel::setClock(MinuteClock* clock)
{
    // Dropping the old connection first leaves only one clock driving the rows; disconnecting an
    // empty connection does nothing.
    disconnect(m_tick);
    m_clock = clock;
    if (clock)
        m_tick = connect(clock, &MinuteClock::ticked, this, [this] {
            if (!m_rows.empty())
                emit dataChanged(index(0), index(count() - 1), {RelativeDateRole});
            emit minuteTicked();
        });
    // A new clock can change what now returns, so the shown dates are signalled at once instead of
    // at the next tick.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(count() - 1), {RelativeDateRole});
}

Instant NoteLibraryModel::now() const
{
    // With no clock, either never set or destroyed (the QPointer turns null), the wall clock is
    // read.
    return m_clock ? m_clock->nowInstant() : Instant::now();
}

int NoteLibraryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> NoteLibraryModel::roleNames() const
{
    return {{ItemIdRole, "itemId"},
            {KindRole, "kind"},
            {RowNameRole, "rowName"},
            {TitleRole, "title"},
            {PreviewRole, "preview"},
            {IsPinnedRole, "isPinned"},
            {RelativeDateRole, "relativeDate"},
            {MeetingTitleRole, "meetingTitle"},
            {ActionItemCountRole, "actionItemCount"},
            {TopicsRole, "topics"},
            {TopicOverflowRole, "topicOverflow"}};
}

QVariant NoteLibraryModel::data(const QModelIndex& index, int role) const
{
    // Rejects child or out-of-range indexes, so the row lookup below stays inside m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const NoteListItem& item = m_rows[size_t(index.row())].item;
    const NoteListItem::Enhanced* enhanced = item.enhancedNote();
    switch (role) {
    case ItemIdRole:
        return Uuid::toText(item.id());
    case KindRole:
        return item.isStandalone() ? QStringLiteral("standalone") : QStringLiteral("enhanced");
    case RowNameRole:
        return QStringLiteral("noteListItem_") + Uuid::toText(item.id()).left(8);
    case TitleRole:
        return item.title();
    case PreviewRole:
        return item.isStandalone() ? NoteFormatting::notePreview(item.text()) : NoteFormatting::summaryPreview(item.text());
    case IsPinnedRole:
        return item.isPinned();
    case RelativeDateRole:
        return DateTexts::relative(item.date(), now());
    case MeetingTitleRole:
        return enhanced ? enhanced->meetingTitle : QString();
    case ActionItemCountRole:
        return enhanced ? int(enhanced->note.actionItems.size()) : 0;
    // Two topics at most: topics a, b, c give [a, b] here and a TopicOverflowRole of 1.
    case TopicsRole: {
        QStringList topics;
        if (enhanced)
            for (size_t i = 0; i < enhanced->note.topics.size() && i < 2; ++i)
                topics << enhanced->note.topics[i];
        return topics;
    }
    case TopicOverflowRole:
        // Floored at zero: one topic gives 0, five give 3.
        return enhanced ? std::max(0, int(enhanced->note.topics.size()) - 2) : 0;
    default:
        return {};
    }
}

NoteLibraryModel::Row NoteLibraryModel::makeRow(NoteListItem item)
{
    QString title = NoteFormatting::searchFolded(item.title());
    QString text = NoteFormatting::searchFolded(item.text());
    return Row{std::move(item), std::move(title), std::move(text)};
}

std::vector<NoteListItem> NoteLibraryModel::items() const
{
    std::vector<NoteListItem> out;
    out.reserve(m_rows.size());
    for (const Row& r : m_rows)
        out.push_back(r.item);
    return out;
}

int NoteLibraryModel::rowOf(const QUuid& id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].item.id() == id)
            return int(i);
    return -1;
}

void NoteLibraryModel::reset(std::vector<NoteListItem> items)
{
    const int before = count();
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(items.size());
    for (NoteListItem& item : items)
        m_rows.push_back(makeRow(std::move(item)));
    endResetModel();
    // A reset always notifies views, but countChanged fires only when the count differs.
    if (count() != before)
        emit countChanged();
}

void NoteLibraryModel::replace(int row, NoteListItem item)
{
    if (row < 0 || row >= count())
        return;
    m_rows[size_t(row)] = makeRow(std::move(item));
    const QModelIndex at = index(row);
    emit dataChanged(at, at,
                     {ItemIdRole, KindRole, RowNameRole, TitleRole, PreviewRole, IsPinnedRole, RelativeDateRole,
                      MeetingTitleRole, ActionItemCountRole, TopicsRole, TopicOverflowRole});
}

void NoteLibraryModel::removeAll(const QUuid& id)
{
    // Walks from the end so an erase never shifts rows still to be checked; every removed
    // duplicate emits countChanged.
    for (int row = count() - 1; row >= 0; --row) {
        if (m_rows[size_t(row)].item.id() != id)
            continue;
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
        emit countChanged();
    }
}
