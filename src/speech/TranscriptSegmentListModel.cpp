/*
 * Keeps the transcript rows and a parallel list of source flags, one per row; append, update and
 * clear change both together, so the two lists always have the same length. append inserts one
 * row, clear resets to empty, and update either patches rows in place or resets the whole model.
 */
#include "speech/TranscriptSegmentListModel.h"

#include <QSet>

int TranscriptSegmentListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_segments.size());
}

QVariant TranscriptSegmentListModel::data(const QModelIndex& index, int role) const
{
    // Rows outside the list, or an invalid index, give an empty QVariant for every role.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_segments.size())
        return {};
    const TranscriptSegment& s = m_segments.at(index.row());
    switch (role) {
    case IdRole:
        // The id is given as uppercase text without braces.
        return s.id.toString(QUuid::WithoutBraces).toUpper();
    case Qt::DisplayRole:
    case TextRole:
        return s.text;
    case StartTimeRole:
        return s.startTime;
    case EndTimeRole:
        return s.endTime;
    case ConfidenceRole:
        return s.confidence;
    case SpeakerRole:
        return s.speaker.value_or(QString());
    case FromSystemRole:
        return isFromSystem(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptSegmentListModel::roleNames() const
{
    return {{IdRole, "segmentId"},       {TextRole, "text"},         {StartTimeRole, "startTime"},
            {EndTimeRole, "endTime"},    {ConfidenceRole, "confidence"}, {SpeakerRole, "speaker"},
            {FromSystemRole, "fromSystem"}};
}

void TranscriptSegmentListModel::append(const TranscriptSegment& segment, bool fromSystem)
{
    // The new row's index is the old count, announced before the append so views insert exactly
    // that row.
    const int row = int(m_segments.size());
    beginInsertRows({}, row, row);
    m_segments.append(segment);
    m_fromSystem.append(fromSystem);
    endInsertRows();
    emit countChanged();
}

void TranscriptSegmentListModel::update(const QList<TranscriptSegment>& segments)
{
    // With another length, positions no longer match, so the flags go by id: old rows 0 = A
    // (system) and 1 = B (mic), new list B, A, C gives flags false, true, false.
    if (segments.size() != m_segments.size()) {
        QSet<QUuid> system;
        for (qsizetype row = 0; row < m_segments.size(); ++row) {
            if (m_fromSystem.value(row))
                system.insert(m_segments.at(row).id);
        }
        beginResetModel();
        m_segments = segments;
        m_fromSystem.clear();
        for (const TranscriptSegment& segment : segments)
            m_fromSystem.append(system.contains(segment.id));
        endResetModel();
        emit countChanged();
        return;
    }
    // One signal from the first changed row to the last: a labelling pass changes many rows, and
    // the view works out the labels that follow from them once.
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype row = 0; row < segments.size(); ++row) {
        if (segments.at(row) == m_segments.at(row))
            continue;
        // Another segment now sits at this position, so its source is unknown and the flag becomes
        // false; a row that keeps its id keeps its flag.
        if (segments.at(row).id != m_segments.at(row).id)
            m_fromSystem[row] = false;
        m_segments[row] = segments.at(row);
        if (first < 0)
            first = row;
        last = row;
    }
    // Rows between the first and the last changed one are included even if unchanged: rows 2 and 5
    // changed give one dataChanged over rows 2 to 5.
    if (first >= 0)
        emit dataChanged(index(int(first)), index(int(last)));
}

void TranscriptSegmentListModel::clear()
{
    // An empty model emits neither a reset nor countChanged.
    if (m_segments.isEmpty())
        return;
    beginResetModel();
    m_segments.clear();
    m_fromSystem.clear();
    endResetModel();
    emit countChanged();
}
