#include "views/recording/LiveTranscriptModel.h"

#include "lifecycle/MeetingViewModel.h"
#include "platform/foundation/DateTexts.h"
#include "speech/TranscriptSegmentListModel.h"
#include "speech/TranscriptionCoordinator.h"
#include "views/recording/RecordingTexts.h"

namespace {
std::optional<QString> speakerOf(const TranscriptSegment& segment)
{
    if (!segment.speaker || segment.speaker->isEmpty())
        return std::nullopt;
    return segment.speaker;
}
}  // namespace

LiveTranscriptModel::LiveTranscriptModel(QObject* parent) : QAbstractListModel(parent) {}

void LiveTranscriptModel::setViewModel(QObject* viewModel)
{
    if (m_viewModel == viewModel)
        return;
    m_viewModel = viewModel;
    auto* meetings = qobject_cast<MeetingViewModel*>(viewModel);
    setSource(meetings ? meetings->transcriptionCoordinator().liveSegmentsModel() : nullptr);
    emit viewModelChanged();
}

void LiveTranscriptModel::setSource(TranscriptSegmentListModel* source)
{
    if (m_source == source && !m_connections.isEmpty())
        return;
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_source = source;
    attach();
    resetFromSource();
}

void LiveTranscriptModel::attach()
{
    if (!m_source)
        return;
    TranscriptSegmentListModel* s = m_source;
    m_connections << connect(s, &QAbstractItemModel::rowsInserted, this,
                             [this](const QModelIndex& parent, int first, int last) {
                                 if (!parent.isValid())
                                     onSourceInserted(first, last);
                             });
    m_connections << connect(s, &QAbstractItemModel::rowsRemoved, this,
                             [this](const QModelIndex& parent, int first, int last) {
                                 if (!parent.isValid())
                                     onSourceRemoved(first, last);
                             });
    m_connections << connect(s, &QAbstractItemModel::dataChanged, this,
                             [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                                 onSourceChanged(topLeft.row(), bottomRight.row());
                             });
    m_connections << connect(s, &QAbstractItemModel::modelReset, this, &LiveTranscriptModel::resetFromSource);
    m_connections << connect(s, &QAbstractItemModel::layoutChanged, this, &LiveTranscriptModel::resetFromSource);
    m_connections << connect(s, &QObject::destroyed, this, [this] {
        m_connections.clear();
        beginResetModel();
        m_rows.clear();
        endResetModel();
        emit countChanged();
    });
}

void LiveTranscriptModel::resetFromSource()
{
    beginResetModel();
    m_rows = m_source ? m_source->segments() : QList<TranscriptSegment>{};
    endResetModel();
    emit countChanged();
}

void LiveTranscriptModel::onSourceInserted(int first, int last)
{
    const QList<TranscriptSegment>& segments = m_source->segments();
    if (first < 0 || last < first || last >= segments.size() || first > m_rows.size()) {
        resetFromSource();
        return;
    }
    beginInsertRows({}, first, last);
    for (int row = first; row <= last; ++row)
        m_rows.insert(row, segments.at(row));
    endInsertRows();
    // Rows put in before others change what the row after them shows.
    const int after = last + 1;
    if (after < m_rows.size()) {
        const QModelIndex at = index(after);
        emit dataChanged(at, at, {ShowSpeakerRole});
    }
    emit countChanged();
}

void LiveTranscriptModel::onSourceRemoved(int first, int last)
{
    if (first < 0 || last < first || last >= m_rows.size()) {
        resetFromSource();
        return;
    }
    beginRemoveRows({}, first, last);
    m_rows.remove(first, last - first + 1);
    endRemoveRows();
    if (first < m_rows.size()) {
        const QModelIndex at = index(first);
        emit dataChanged(at, at, {ShowSpeakerRole});
    }
    emit countChanged();
}

void LiveTranscriptModel::onSourceChanged(int top, int bottom)
{
    const QList<TranscriptSegment>& segments = m_source->segments();
    if (segments.size() != m_rows.size() || top < 0 || bottom >= m_rows.size()) {
        resetFromSource();
        return;
    }
    // What changed per row, as a bit set of roles; the label rule is worked out before and
    // after for the rows whose own or previous speaker changed.
    enum : unsigned { text = 1, start = 2, speaker = 4, show = 8, id = 16 };
    const int end = std::min<int>(bottom + 1, int(m_rows.size()) - 1);
    std::vector<unsigned> changes(size_t(end - top + 1), 0);
    std::vector<bool> showBefore(changes.size());
    for (int row = top; row <= end; ++row)
        showBefore[size_t(row - top)] = showsSpeaker(row);
    for (int row = top; row <= bottom; ++row) {
        const TranscriptSegment& now = segments.at(row);
        TranscriptSegment& was = m_rows[row];
        unsigned& c = changes[size_t(row - top)];
        if (now.id != was.id)
            c |= id;
        if (now.text != was.text)
            c |= text;
        if (now.startTime != was.startTime)
            c |= start;
        if (speakerOf(now) != speakerOf(was))
            c |= speaker;
        was = now;
    }
    for (int row = top; row <= end; ++row) {
        if (showsSpeaker(row) != showBefore[size_t(row - top)])
            changes[size_t(row - top)] |= show;
    }
    auto rolesOf = [](unsigned c) {
        QList<int> roles;
        if (c & id)
            roles << SegmentIdRole;
        if (c & text)
            roles << TextRole << Qt::DisplayRole;
        if (c & start)
            roles << StartTimeRole << TimestampTextRole;
        if (c & speaker)
            roles << SpeakerRole;
        if (c & show)
            roles << ShowSpeakerRole;
        return roles;
    };
    // One signal per run of neighbouring rows that changed alike.
    int row = top;
    while (row <= end) {
        const unsigned c = changes[size_t(row - top)];
        int runEnd = row;
        while (runEnd + 1 <= end && changes[size_t(runEnd + 1 - top)] == c)
            ++runEnd;
        if (c != 0)
            emit dataChanged(index(row), index(runEnd), rolesOf(c));
        row = runEnd + 1;
    }
}

std::optional<QString> LiveTranscriptModel::speakerAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return speakerOf(m_rows.at(row));
}

bool LiveTranscriptModel::showsSpeaker(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return false;
    return RecordingTexts::showSpeaker(speakerAt(row), speakerAt(row - 1));
}

int LiveTranscriptModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LiveTranscriptModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TranscriptSegment& s = m_rows.at(index.row());
    switch (role) {
    case SegmentIdRole:
        return s.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case TextRole:
        return s.text;
    case StartTimeRole:
        return s.startTime;
    case TimestampTextRole:
        return DateTexts::elapsed(s.startTime);
    case SpeakerRole:
        return speakerOf(s).value_or(QString());
    case ShowSpeakerRole:
        return showsSpeaker(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> LiveTranscriptModel::roleNames() const
{
    return {{SegmentIdRole, "segmentId"},         {TextRole, "text"},
            {StartTimeRole, "startTime"},         {TimestampTextRole, "timestampText"},
            {SpeakerRole, "speaker"},             {ShowSpeakerRole, "showSpeaker"}};
}
