#include "views/recording/LiveTranscriptModel.h"

#include "lifecycle/MeetingViewModel.h"
#include "platform/foundation/DateTexts.h"
#include "speech/LiveSpeakers.h"
#include "speech/TranscriptSegmentListModel.h"
#include "speech/TranscriptionCoordinator.h"
#include "views/recording/RecordingTexts.h"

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
        m_shown.clear();
        endResetModel();
        emit countChanged();
    });
}

void LiveTranscriptModel::resetFromSource()
{
    beginResetModel();
    m_rows = m_source ? m_source->segments() : QList<TranscriptSegment>{};
    computeShown();
    endResetModel();
    emit countChanged();
}

void LiveTranscriptModel::computeShown()
{
    m_shown = LiveSpeakers::shownSpeakers(m_rows, m_source ? m_source->fromSystem() : QList<bool>{});
}

namespace {

// What changed per row, as a bit set of roles.
enum : unsigned { textChange = 1, startChange = 2, speakerChange = 4, showChange = 8, idChange = 16 };

QList<int> rolesOf(unsigned c)
{
    using Role = LiveTranscriptModel::Role;
    QList<int> roles;
    if (c & idChange)
        roles << Role::SegmentIdRole;
    if (c & textChange)
        roles << Role::TextRole << Qt::DisplayRole;
    if (c & startChange)
        roles << Role::StartTimeRole << Role::TimestampTextRole;
    if (c & speakerChange)
        roles << Role::SpeakerRole;
    if (c & showChange)
        roles << Role::ShowSpeakerRole;
    return roles;
}

}  // namespace

void LiveTranscriptModel::announceLabels(const QList<std::optional<QString>>& shownBefore, const std::vector<bool>& showBefore,
                                         int from, std::vector<unsigned> changes)
{
    // `shownBefore` and `showBefore` hold the labels of rows from..end as they were.
    const int count = int(m_rows.size());
    changes.resize(size_t(std::max(0, count - from)), 0);
    for (int row = from; row < count; ++row) {
        const size_t k = size_t(row - from);
        if (k < size_t(shownBefore.size()) && shownBefore.at(qsizetype(k)) != m_shown.at(row))
            changes[k] |= speakerChange;
        if (k < showBefore.size() && showBefore[k] != showsSpeaker(row))
            changes[k] |= showChange;
    }
    // One signal per run of neighbouring rows that changed alike.
    int row = from;
    while (row < count) {
        const unsigned c = changes[size_t(row - from)];
        int runEnd = row;
        while (runEnd + 1 < count && changes[size_t(runEnd + 1 - from)] == c)
            ++runEnd;
        if (c != 0)
            emit dataChanged(index(row), index(runEnd), rolesOf(c));
        row = runEnd + 1;
    }
}

void LiveTranscriptModel::onSourceInserted(int first, int last)
{
    const QList<TranscriptSegment>& segments = m_source->segments();
    if (first < 0 || last < first || last >= segments.size() || first > m_rows.size()) {
        resetFromSource();
        return;
    }
    // The rows after the new ones keep their content; their labels may change with the rows
    // before them.
    const QList<std::optional<QString>> shownBefore = m_shown.mid(first);
    std::vector<bool> showBefore;
    for (int row = first; row < m_rows.size(); ++row)
        showBefore.push_back(showsSpeaker(row));
    beginInsertRows({}, first, last);
    for (int row = first; row <= last; ++row)
        m_rows.insert(row, segments.at(row));
    computeShown();
    endInsertRows();
    announceLabels(shownBefore, showBefore, last + 1, {});
    emit countChanged();
}

void LiveTranscriptModel::onSourceRemoved(int first, int last)
{
    if (first < 0 || last < first || last >= m_rows.size()) {
        resetFromSource();
        return;
    }
    const QList<std::optional<QString>> shownBefore = m_shown.mid(last + 1);
    std::vector<bool> showBefore;
    for (int row = last + 1; row < m_rows.size(); ++row)
        showBefore.push_back(showsSpeaker(row));
    beginRemoveRows({}, first, last);
    m_rows.remove(first, last - first + 1);
    computeShown();
    endRemoveRows();
    announceLabels(shownBefore, showBefore, first, {});
    emit countChanged();
}

void LiveTranscriptModel::onSourceChanged(int top, int bottom)
{
    const QList<TranscriptSegment>& segments = m_source->segments();
    if (segments.size() != m_rows.size() || top < 0 || bottom >= m_rows.size()) {
        resetFromSource();
        return;
    }
    // A label depends on the rows before it: every row from the first changed one on is
    // compared before and after.
    const QList<std::optional<QString>> shownBefore = m_shown.mid(top);
    std::vector<bool> showBefore;
    for (int row = top; row < m_rows.size(); ++row)
        showBefore.push_back(showsSpeaker(row));
    std::vector<unsigned> changes(size_t(m_rows.size() - top), 0);
    for (int row = top; row <= bottom; ++row) {
        const TranscriptSegment& now = segments.at(row);
        TranscriptSegment& was = m_rows[row];
        unsigned& c = changes[size_t(row - top)];
        if (now.id != was.id)
            c |= idChange;
        if (now.text != was.text)
            c |= textChange;
        if (now.startTime != was.startTime)
            c |= startChange;
        was = now;
    }
    computeShown();
    announceLabels(shownBefore, showBefore, top, std::move(changes));
}

std::optional<QString> LiveTranscriptModel::speakerAt(int row) const
{
    if (row < 0 || row >= m_shown.size())
        return std::nullopt;
    return m_shown.at(row);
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
        return speakerAt(index.row()).value_or(QString());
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
