/*
 * Two list models that QML reads through role names: the transcript rows of a detail page and the
 * action items of enhanced notes. Transcript rows change as little as possible. A growing live
 * transcript inserts rows at the end, and a late speaker label changes rows in place, so the view
 * is not reset. Action items are reset whole whenever the list differs at all. Both models emit
 * countChanged only when the number of rows actually moves, and the count property relies on that.
 */
#include "DetailListModels.h"

#include "platform/foundation/DateTexts.h"
#include "platform/foundation/Uuid.h"

int TranscriptRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: only the invisible root has children, so any valid parent reports none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TranscriptRowsModel::data(const QModelIndex& index, int role) const
{
    // checkIndex turns away indexes from another model or out of range, so the vector lookup below
    // stays within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    switch (role) {
    case IdRole:
        return row.id;
    case TextRole:
    case Qt::DisplayRole:
        return row.text;
    case SpeakerRole:
        return row.speaker;
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptRowsModel::roleNames() const
{
    return {{IdRole, "segmentId"}, {TextRole, "segmentText"}, {SpeakerRole, "speaker"}};
}

void TranscriptRowsModel::setRows(std::vector<Row> rows)
{
    const std::size_t old = m_rows.size();
    // The fast path needs at least as many new rows as old ones, with the same identifier in every
    // old position. For example, old a,b and new a,b,c keeps the path; new b,c does not.
    bool sameFront = rows.size() >= old;
    for (std::size_t i = 0; sameFront && i < old; ++i)
        sameFront = rows[i].id == m_rows[i].id;
    if (sameFront) {
        // Same rows in front: a speaker label may have come in (diarization), new rows at the end.
        int firstChanged = -1;
        int lastChanged = -1;
        // Rows with the same identifier but other text or speaker are copied in place. They are
        // reported as one dataChanged range from the first to the last changed row, and that range
        // may include unchanged rows in between.
        for (std::size_t i = 0; i < old; ++i) {
            if (!(rows[i] == m_rows[i])) {
                m_rows[i] = rows[i];
                if (firstChanged < 0)
                    firstChanged = int(i);
                lastChanged = int(i);
            }
        }
        if (firstChanged >= 0)
            emit dataChanged(index(firstChanged), index(lastChanged), {TextRole, SpeakerRole, Qt::DisplayRole});
        if (rows.size() > old) {
            beginInsertRows({}, int(old), int(rows.size()) - 1);
            // Only the tail past the old count is moved in, because the front of `rows` has
            // already been copied or matched.
            m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin() + qsizetype(old)),
                          std::make_move_iterator(rows.end()));
            endInsertRows();
            emit countChanged();
        }
        return;
    }
    // A different front means the identifiers no longer line up, so the whole view is rebuilt.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (m_rows.size() != old)
        emit countChanged();
}

int ActionItemsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ActionItemsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ActionItem& item = m_items[std::size_t(index.row())];
    switch (role) {
    case IdRole:
        // The identifier goes to QML as text.
        return Uuid::toText(item.id);
    case DescriptionRole:
    case Qt::DisplayRole:
        return item.description;
    case SubtitleRole:
        return subtitle(item);
    case CompletedRole:
        return item.isCompleted;
    case AssigneeRole:
        return item.assignee.value_or(QString());
    case DueTextRole:
        return item.dueDate ? DateTexts::date(*item.dueDate) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> ActionItemsModel::roleNames() const
{
    return {{IdRole, "itemId"},           {DescriptionRole, "itemDescription"}, {SubtitleRole, "itemSubtitle"},
            {CompletedRole, "isCompleted"}, {AssigneeRole, "assignee"},           {DueTextRole, "dueText"}};
}

void ActionItemsModel::setItems(std::vector<ActionItem> items)
{
    // An equal list changes nothing, so the view keeps its state; any difference resets the whole
    // model.
    if (items == m_items)
        return;
    const std::size_t old = m_items.size();
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    if (old != m_items.size())
        emit countChanged();
}

QString ActionItemsModel::subtitle(const ActionItem& item, const QLocale& locale, const QTimeZone& zone)
{
    // With either part missing the subtitle is empty, so a row never shows a lone middle dot.
    if (!item.assignee || !item.dueDate)
        return {};
    return QStringLiteral("%1 \u00B7 %2").arg(*item.assignee, DateTexts::date(*item.dueDate, locale, zone));
}
