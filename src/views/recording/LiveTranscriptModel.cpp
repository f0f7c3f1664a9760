/*
 * Keeps its own copy of the source list's segments (m_rows) and, row for row, the label each is
 * shown under (m_shown); the two lists always have the same length. setViewModel or setSource
 * points the model at a list, attach connects to its signals and resetFromSource fills both
 * copies. From then on inserts, removals and data changes edit the copies in place, and
 * refreshLabels carries label changes forward only as far as they reach. Any signal whose range
 * does not fit the copy falls back to a full reset. data reads only the copies, so views see the
 * rows as last reported.
 */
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
    // Anything that is not a MeetingViewModel, null included, gives a null source and so an empty
    // model.
    auto* meetings = qobject_cast<MeetingViewModel*>(viewModel);
    setSource(meetings ? meetings->transcriptionCoordinator().liveSegmentsModel() : nullptr);
    emit viewModelChanged();
}

void LiveTranscriptModel::setSource(TranscriptSegmentListModel* source)
{
    // Returns early only when this source is already connected; with no connections (the first
    // call, or after the source was destroyed) it runs through, so setting the same list again
    // reconnects and reloads it.
    if (m_source == source && !m_connections.isEmpty())
        return;
    // The old source's signals must stop reaching this model before it follows another list.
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
                                 // The source is a flat list, so signals about child rows are
                                 // ignored.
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
                                 // The range is not checked here; onSourceChanged checks it
                                 // against the copy.
                                 onSourceChanged(topLeft.row(), bottomRight.row());
                             });
    // A reset or a layout change cannot be followed row by row, so both rebuild the copies.
    m_connections << connect(s, &QAbstractItemModel::modelReset, this, &LiveTranscriptModel::resetFromSource);
    m_connections << connect(s, &QAbstractItemModel::layoutChanged, this, &LiveTranscriptModel::resetFromSource);
    m_connections << connect(s, &QObject::destroyed, this, [this] {
        // Clearing the connections makes a later setSource pass the early return and connect
        // again.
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
    // With no source the rows become empty.
    m_rows = m_source ? m_source->segments() : QList<TranscriptSegment>{};
    computeShown();
    endResetModel();
    emit countChanged();
}

void LiveTranscriptModel::computeShown()
{
    // All labels are worked out in one pass from the segments and the per-row flags of which rows
    // come from the system.
    m_shown = LiveSpeakers::shownSpeakers(m_rows, m_source ? m_source->fromSystem() : QList<bool>{});
}

std::optional<QString> LiveTranscriptModel::labelOf(int row, const std::optional<QString>& previous) const
{
    return LiveSpeakers::shownSpeaker(m_rows.at(row), m_source && m_source->isFromSystem(row), previous);
}

namespace {

// What changed per row, as a bit set of roles.
enum : unsigned { textChange = 1, startChange = 2, speakerChange = 4, showChange = 8, idChange = 16 };

// Example: textChange | startChange (3) names TextRole, DisplayRole, StartTimeRole and
// TimestampTextRole; DisplayRole is included because data serves the text under it too.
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

void LiveTranscriptModel::refreshLabels(int from, int through, const std::optional<QString>& previousBefore,
                                        std::vector<unsigned> changes)
{
    // A row's label depends on its own segment and the label of the row before: past `through`,
    // the first row whose label comes out as before ends the work, as every row after it keeps
    // its label and header. A long meeting's append or labelling pass touches its last rows only.
    const int count = int(m_rows.size());
    // previousOld follows the labels as they were and previousNew as they are now, so each row's
    // header can be compared before and after.
    std::optional<QString> previousOld = previousBefore;
    std::optional<QString> previousNew = from > 0 ? m_shown.at(from - 1) : std::nullopt;
    int row = from;
    for (; row < count; ++row) {
        const std::optional<QString> old = m_shown.at(row);
        const std::optional<QString> now = labelOf(row, previousNew);
        m_shown[row] = now;
        const size_t k = size_t(row - from);
        // changes may be shorter than the rows walked (empty after an insert or removal); it grows
        // with zeros.
        if (changes.size() <= k)
            changes.resize(k + 1, 0);
        if (old != now)
            changes[k] |= speakerChange;
        if (RecordingTexts::showSpeaker(old, previousOld) != RecordingTexts::showSpeaker(now, previousNew))
            changes[k] |= showChange;
        // Stopping is allowed only from `through` on, so every row whose content changed is
        // visited. The stopping row is counted as handled because its header can still change when
        // the row before it did.
        if (row >= through && old == now) {
            ++row;
            break;
        }
        previousOld = old;
        previousNew = now;
    }
    // One signal per run of neighbouring rows that changed alike.
    const int end = std::min(row, from + int(changes.size()));
    // Example: from 10 with changes {4, 4, 0, 8} gives dataChanged(10, 11, Speaker), nothing for
    // row 12, then dataChanged(13, 13, ShowSpeaker).
    for (int first = from; first < end;) {
        const unsigned c = changes[size_t(first - from)];
        int last = first;
        while (last + 1 < end && changes[size_t(last + 1 - from)] == c)
            ++last;
        if (c != 0)
            emit dataChanged(index(first), index(last), rolesOf(c));
        first = last + 1;
    }
}

void LiveTranscriptModel::onSourceInserted(int first, int last)
{
    const QList<TranscriptSegment>& segments = m_source->segments();
    // The inserted range must lie inside the source, and `first` no further than the end of the
    // copy; anything else resets.
    if (first < 0 || last < first || last >= segments.size() || first > m_rows.size()) {
        resetFromSource();
        return;
    }
    // The label of the row the new ones go before, as it was preceded until now.
    const std::optional<QString> before = first > 0 ? m_shown.at(first - 1) : std::nullopt;
    beginInsertRows({}, first, last);
    std::optional<QString> previous = before;
    // Each new row is labelled after the one before it, chaining from `before`. Example: rows 5
    // and 6 inserted; row 5 follows row 4's label and row 6 follows row 5's new one.
    for (int row = first; row <= last; ++row) {
        m_rows.insert(row, segments.at(row));
        previous = labelOf(row, previous);
        m_shown.insert(row, previous);
    }
    // The refresh that follows starts at the first old row after the new ones; for an append at
    // the end no such row exists, and nothing is emitted.
    endInsertRows();
    // The rows after the new ones keep their content; their labels may change with the rows
    // before them.
    refreshLabels(last + 1, last + 1, before, {});
    emit countChanged();
}

void LiveTranscriptModel::onSourceRemoved(int first, int last)
{
    if (first < 0 || last < first || last >= m_rows.size()) {
        resetFromSource();
        return;
    }
    // m_shown[last] is the label that preceded the row after the removed range. Example: removing
    // rows 3 and 4, the old row 5 followed row 4's label; it becomes row 3 and now follows row
    // 2's.
    const std::optional<QString> before = m_shown.at(last);
    beginRemoveRows({}, first, last);
    m_rows.remove(first, last - first + 1);
    m_shown.remove(first, last - first + 1);
    endRemoveRows();
    refreshLabels(first, first, before, {});
    emit countChanged();
}

void LiveTranscriptModel::onSourceChanged(int top, int bottom)
{
    const QList<TranscriptSegment>& segments = m_source->segments();
    // A length that differs from the copy means an insert or removal was not followed, so the
    // model resets.
    if (segments.size() != m_rows.size() || top < 0 || bottom >= m_rows.size()) {
        resetFromSource();
        return;
    }
    // One entry per changed row for id, text and start; refreshLabels adds the speaker and header
    // bits.
    std::vector<unsigned> changes(size_t(bottom - top + 1), 0);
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
        // The copy is updated before the labels are redone, because labelOf reads m_rows.
        was = now;
    }
    // The label before `top` is unaffected, so it serves as both the old and the new predecessor.
    refreshLabels(top, bottom, top > 0 ? m_shown.at(top - 1) : std::nullopt, std::move(changes));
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
    // For row 0, speakerAt(-1) is nullopt, so the first row is compared with no label before it.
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
        // A row with no label reads as an empty string.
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
