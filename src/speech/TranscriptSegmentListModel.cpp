#include "speech/TranscriptSegmentListModel.h"

int TranscriptSegmentListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_segments.size());
}

QVariant TranscriptSegmentListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_segments.size())
        return {};
    const TranscriptSegment& s = m_segments.at(index.row());
    switch (role) {
    case IdRole:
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
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptSegmentListModel::roleNames() const
{
    return {{IdRole, "segmentId"},       {TextRole, "text"},         {StartTimeRole, "startTime"},
            {EndTimeRole, "endTime"},    {ConfidenceRole, "confidence"}, {SpeakerRole, "speaker"}};
}

void TranscriptSegmentListModel::append(const TranscriptSegment& segment)
{
    const int row = int(m_segments.size());
    beginInsertRows({}, row, row);
    m_segments.append(segment);
    endInsertRows();
    emit countChanged();
}

void TranscriptSegmentListModel::update(const QList<TranscriptSegment>& segments)
{
    if (segments.size() != m_segments.size()) {
        beginResetModel();
        m_segments = segments;
        endResetModel();
        emit countChanged();
        return;
    }
    for (qsizetype row = 0; row < segments.size(); ++row) {
        if (segments.at(row) == m_segments.at(row))
            continue;
        m_segments[row] = segments.at(row);
        const QModelIndex at = index(int(row));
        emit dataChanged(at, at);
    }
}

void TranscriptSegmentListModel::clear()
{
    if (m_segments.isEmpty())
        return;
    beginResetModel();
    m_segments.clear();
    endResetModel();
    emit countChanged();
}
