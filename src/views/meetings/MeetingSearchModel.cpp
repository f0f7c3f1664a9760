/*
 * Proxy over MeetingListModel that keeps the meetings whose title holds the search text and sorts
 * them into date sections. It publishes the first row's section key and the row count for the
 * view. Filtering and sorting read titles, groups and starts from the source through meetingAt and
 * groupAt by source row. Every structural or data change of the proxy reruns refreshSummary, which
 * emits only when a value really changed.
 */
#include "MeetingSearchModel.h"

#include "MeetingListModel.h"

MeetingSearchModel::MeetingSearchModel(MeetingListModel* source, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
{
    setSourceModel(source);
    setDynamicSortFilter(true);
    // A row that changes group (a new day) announces it in this role: it is sorted again.
    setSortRole(MeetingListModel::GroupRankRole);
    // Column 0 turns sorting on; with dynamic sorting the proxy sorts again as the source changes.
    sort(0);
    connect(this, &QAbstractItemModel::rowsInserted, this, &MeetingSearchModel::refreshSummary);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &MeetingSearchModel::refreshSummary);
    connect(this, &QAbstractItemModel::rowsMoved, this, &MeetingSearchModel::refreshSummary);
    connect(this, &QAbstractItemModel::modelReset, this, &MeetingSearchModel::refreshSummary);
    connect(this, &QAbstractItemModel::layoutChanged, this, &MeetingSearchModel::refreshSummary);
    // dataChanged is included because a row's group can change on a new day without any row being
    // added or removed, changing the first group key.
    connect(this, &QAbstractItemModel::dataChanged, this, &MeetingSearchModel::refreshSummary);
    refreshSummary();
}

void MeetingSearchModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
    // Only the filter is run again; the kept rows stay sorted by the same rule.
    invalidateRowsFilter();
    refreshSummary();
}

bool MeetingSearchModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    return meetinglist::titleMatches(m_source->meetingAt(sourceRow).title, m_searchText);
}

bool MeetingSearchModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const auto a = m_source->groupAt(left.row());
    const auto b = m_source->groupAt(right.row());
    // The enumerators' order is the sections' order, so comparing them sorts scheduled first and
    // older last.
    if (a != b)
        return a < b;
    const Instant startA = m_source->meetingAt(left.row()).startTime;
    const Instant startB = m_source->meetingAt(right.row()).startTime;
    if (meetinglist::listedBefore(a, startA, startB))
        return true;
    if (meetinglist::listedBefore(a, startB, startA))
        return false;
    // Equal starts fall back to the source row order, so the sort never leaves two rows unordered.
    return left.row() < right.row();
}

void MeetingSearchModel::refreshSummary()
{
    // The key is read from proxy row 0, after filtering and sorting, so it names the section shown
    // first.
    const QString first = rowCount() > 0 ? index(0, 0).data(MeetingListModel::DateGroupRole).toString() : QString();
    if (first != m_firstGroup) {
        m_firstGroup = first;
        emit firstGroupChanged();
    }
    if (rowCount() != m_lastCount) {
        m_lastCount = rowCount();
        emit countChanged();
    }
}
