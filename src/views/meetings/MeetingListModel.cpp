/*
 * Keeps a vector of rows in the same order as MeetingViewModel::meetings, each row a card-sized
 * copy of one meeting plus its date group. setViewModel rebuilds the rows with a model reset and
 * then listens for meetingsChanged. sync compares the new list with the rows by meeting id in
 * three passes: remove, check the order, then insert or update. A single-shot timer calls regroup
 * near the next local midnight, or within an hour, and then arms itself again. The clock, zone and
 * locale can be replaced, and a zone or locale change re-announces the date text roles of every
 * row.
 */
#include "MeetingListModel.h"

#include "lifecycle/MeetingViewModel.h"
#include "platform/foundation/DateTexts.h"
#include "platform/foundation/Uuid.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using namespace meetinglist;

MeetingListModel::MeetingListModel(QObject* parent)
    : QAbstractListModel(parent)
{
    // A very coarse timer is precise enough for a midnight tick, and the 500 ms that
    // scheduleRegroup adds puts the tick past midnight.
    m_midnight.setSingleShot(true);
    m_midnight.setTimerType(Qt::VeryCoarseTimer);
    // The timer is single shot, so each firing regroups and then arms the next wait.
    connect(&m_midnight, &QTimer::timeout, this, [this] {
        regroup();
        scheduleRegroup();
    });
    scheduleRegroup();
}

MeetingListModel::~MeetingListModel() = default;

void MeetingListModel::setViewModel(MeetingViewModel* viewModel)
{
    if (m_viewModel == viewModel)
        return;
    // On the first call m_connection is default-constructed, and disconnect simply returns false.
    disconnect(m_connection);
    m_viewModel = viewModel;
    beginResetModel();
    m_rows.clear();
    if (viewModel) {
        // The time is read once, so every row's group is judged against the same instant.
        const QDateTime at = now();
        for (const Meeting& meeting : viewModel->meetings())
            m_rows.push_back(makeRow(meeting, at));
        m_connection = connect(viewModel, &MeetingViewModel::meetingsChanged, this, &MeetingListModel::sync);
    }
    endResetModel();
}

void MeetingListModel::setClock(Clock clock)
{
    m_clock = std::move(clock);
    regroup();
    scheduleRegroup();
}

void MeetingListModel::setTimeZone(const QTimeZone& zone)
{
    m_zone = zone;
    regroup();
    scheduleRegroup();
    // regroup announces only the rows whose group changed, but the date text depends on the zone
    // for every row.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {DateTextRole, DateLineRole});
}

void MeetingListModel::setLocale(const QLocale& locale)
{
    m_locale = locale;
    // The locale changes the date and duration texts only, not the groups.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {DateTextRole, DurationTextRole, DateLineRole});
}

QDateTime MeetingListModel::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

MeetingListModel::Entry MeetingListModel::Entry::of(const Meeting& meeting)
{
    // summary is set only when the meeting has enhanced notes. sync compares two Entries with ==
    // to decide whether a row changed.
    Entry entry{meeting.id, meeting.title, meeting.startTime, meeting.endTime, meeting.meetingType, meeting.status, {}, std::nullopt};
    entry.participantNames.reserve(qsizetype(meeting.participants.size()));
    for (const Participant& p : meeting.participants)
        entry.participantNames.append(p.name);
    if (meeting.enhancedNotes)
        entry.summary = meeting.enhancedNotes->summary;
    return entry;
}

MeetingListModel::Row MeetingListModel::makeRow(const Meeting& meeting, const QDateTime& at) const
{
    return Row{Entry::of(meeting), dateGroup(meeting.startTime, at, m_zone)};
}

int MeetingListModel::rowOf(const QUuid& id) const
{
    // Linear scan by id. It returns -1 when the id is not in the list.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].meeting.id == id)
            return int(i);
    }
    return -1;
}

void MeetingListModel::sync()
{
    if (!m_viewModel)
        return;
    const std::vector<Meeting>& next = m_viewModel->meetings();
    const QDateTime at = now();

    QSet<QUuid> nextIds;
    nextIds.reserve(qsizetype(next.size()));
    for (const Meeting& meeting : next)
        nextIds.insert(meeting.id);

    // 1. Rows whose meeting is gone, from the bottom, in contiguous runs.
    for (int row = rowCount() - 1; row >= 0;) {
        if (nextIds.contains(m_rows[std::size_t(row)].meeting.id)) {
            --row;
            continue;
        }
        // Extends upward over rows that are also gone, so that each run is removed with one
        // beginRemoveRows. Example: rows A B C D with B and C gone. D is kept, and at row 2 first
        // moves to 1 and stops at A. Rows 1 to 2 are removed, and the walk goes on at row 0.
        int first = row;
        while (first > 0 && !nextIds.contains(m_rows[std::size_t(first - 1)].meeting.id))
            --first;
        beginRemoveRows(QModelIndex(), first, row);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }

    // 2. The kept rows must be in the new order; a reordering is a new list.
    QSet<QUuid> kept;
    // After step 1, these are exactly the ids present in both lists.
    for (const Row& r : m_rows)
        kept.insert(r.meeting.id);
    std::size_t k = 0;
    for (const Meeting& meeting : next) {
        if (!kept.contains(meeting.id))
            continue;
        // Only kept ids advance k, so meetings that are new do not count. Example: rows A B and
        // next B A. B is kept but m_rows[0] holds A, so every row is rebuilt under a reset.
        if (k >= m_rows.size() || m_rows[k].meeting.id != meeting.id) {
            beginResetModel();
            m_rows.clear();
            for (const Meeting& m : next)
                m_rows.push_back(makeRow(m, at));
            endResetModel();
            return;
        }
        ++k;
    }

    // 3. New meetings are inserted where they stand; kept ones are compared for changes.
    for (std::size_t i = 0; i < next.size(); ++i) {
        // Step 2 proved the kept rows are in order, and new runs are inserted before the loop
        // reaches them, so m_rows and next agree up to i.
        if (i < m_rows.size() && m_rows[i].meeting.id == next[i].id) {
            // A row is rebuilt only when its card fields differ. Its group is recomputed against
            // the time read at the start of sync.
            if (!(m_rows[i].meeting == Entry::of(next[i]))) {
                const DateGroup before = m_rows[i].group;
                const Instant startBefore = m_rows[i].meeting.startTime;
                m_rows[i] = makeRow(next[i], at);
                QList<int> roles{TitleRole,    DateTextRole,  TypeTextRole,     DurationTextRole, DateLineRole,
                                 ParticipantsTextRole, SummaryRole,   ShowsSummaryRole, StatusRole,
                                 AccessibilityLabelRole};
                // A new group needs the group key, title and rank announced.
                if (m_rows[i].group != before)
                    roles << DateGroupRole << GroupTitleRole << GroupRankRole;
                else if (m_rows[i].meeting.startTime != startBefore)
                    roles << GroupRankRole;  // the start orders the rows of a group: sorted again
                emit dataChanged(index(int(i)), index(int(i)), roles);
            }
            continue;
        }
        // next[i] is new, so the run goes on over the following new meetings and is inserted in
        // one go. Example: rows A C and next A B X C. At i=1 the run stops at 3 (C is kept), so
        // rows 1 to 2 are inserted, i becomes 2, and the loop's ++i checks C at 3.
        std::size_t end = i;
        while (end < next.size() && !kept.contains(next[end].id))
            ++end;
        beginInsertRows(QModelIndex(), int(i), int(end) - 1);
        std::vector<Row> added;
        for (std::size_t j = i; j < end; ++j)
            added.push_back(makeRow(next[j], at));
        m_rows.insert(m_rows.begin() + std::ptrdiff_t(i), added.begin(), added.end());
        endInsertRows();
        i = end - 1;
    }
}

void MeetingListModel::regroup()
{
    const QDateTime at = now();
    bool changed = false;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const DateGroup group = dateGroup(m_rows[i].meeting.startTime, at, m_zone);
        if (group == m_rows[i].group)
            continue;
        m_rows[i].group = group;
        changed = true;
        emit dataChanged(index(int(i)), index(int(i)), {DateGroupRole, GroupTitleRole, GroupRankRole});
    }
    // regrouped is emitted once per call, and only when at least one row moved.
    if (changed)
        emit regrouped();
}

qint64 MeetingListModel::msecsToNextRegroup() const
{
    const QDateTime at = now();
    // A negative distance to the next midnight gives a wait of zero.
    return std::max<qint64>(0, at.msecsTo(nextMidnight(at, m_zone)));
}

void MeetingListModel::scheduleRegroup()
{
    // At the next local midnight, and at least hourly, so that a clock or zone change (or a
    // suspended machine) is caught up with soon.
    const qint64 wait = std::min<qint64>(msecsToNextRegroup() + 500, 3600 * 1000);
    // Example: at 23:30 the wait is 30 min + 500 ms, which lands just past midnight. At 20:00 it
    // is capped to one hour.
    m_midnight.start(std::chrono::milliseconds(wait));
}

int MeetingListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: no index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MeetingListModel::data(const QModelIndex& index, int role) const
{
    // An index that is invalid, out of range or not top-level gives an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    const Entry& m = row.meeting;
    switch (role) {
    case MeetingIdRole: return Uuid::toText(m.id);
    case Qt::DisplayRole:
    case TitleRole: return m.title;
    case DateTextRole: return DateTexts::date(m.startTime, m_locale, m_zone);
    case TypeTextRole: return MeetingTypes::toString(m.meetingType);
    // Empty text when durationText gives none.
    case DurationTextRole: return durationText(m.startTime, m.endTime, m_locale).value_or(QString());
    case DateLineRole:
        return dateLine(DateTexts::date(m.startTime, m_locale, m_zone), MeetingTypes::toString(m.meetingType),
                        durationText(m.startTime, m.endTime, m_locale));
    case ParticipantsTextRole: return participantsText(m.participantNames);
    case SummaryRole: return m.summary.value_or(QString());
    // The summary shows only for a completed meeting that has one.
    case ShowsSummaryRole: return m.status == MeetingStatus::completed && m.summary.has_value();
    case StatusRole: return MeetingStatuses::toString(m.status);
    case RowIdentifierRole: return rowIdentifier(m.id);
    case AccessibilityLabelRole: return meetingAccessibilityLabel(m.title, m.meetingType, m.status);
    case DateGroupRole: return groupKey(row.group);
    case GroupTitleRole: return groupTitle(row.group);
    // The rank is the DateGroup's enum value, which the search model sorts on.
    case GroupRankRole: return int(row.group);
    default: return {};
    }
}

QHash<int, QByteArray> MeetingListModel::roleNames() const
{
    // These names are the properties the QML delegates read.
    return {
        {MeetingIdRole, "meetingId"},
        {TitleRole, "title"},
        {DateTextRole, "dateText"},
        {TypeTextRole, "typeText"},
        {DurationTextRole, "durationText"},
        {DateLineRole, "dateLine"},
        {ParticipantsTextRole, "participantsText"},
        {SummaryRole, "summary"},
        {ShowsSummaryRole, "showsSummary"},
        {StatusRole, "status"},
        {RowIdentifierRole, "rowIdentifier"},
        {AccessibilityLabelRole, "accessibilityLabel"},
        {DateGroupRole, "dateGroup"},
        {GroupTitleRole, "groupTitle"},
        {GroupRankRole, "groupRank"},
    };
}
