/*
 * Filters the library by a folded search needle and sorts it into date sections, keeping library
 * order within each section. NoteDateBounds holds the starts of today, tomorrow, yesterday and
 * seven days back in the proxy's zone. The bounds are retaken on each library reset and when a
 * minute tick finds a new day. The section role names a row's group. updateFirstSection follows
 * every row change and reports the first shown section and the row count.
 */
#include "NotesLibraryProxy.h"

#include "NoteFormatting.h"
#include "platform/foundation/Uuid.h"

#include <QCoreApplication>

NoteDateBounds NoteDateBounds::at(Instant now, const QTimeZone& zone)
{
    // The day is the wall date of now in m_zone, and each bound is the start of a day in that
    // zone, not now minus 24-hour steps.
    const QDate today = now.toDateTime().toTimeZone(zone).date();
    auto start = [&](const QDate& day) { return Instant::fromDateTime(day.startOfDay(zone)); };
    return NoteDateBounds{start(today), start(today.addDays(1)), start(today.addDays(-1)), start(today.addDays(-7))};
}

NoteDateGroup NoteDateBounds::groupOf(Instant date) const
{
    // The ranges are tested in order, so a date from yesterday is reported as yesterday, not as
    // one of the last seven days.
    if (date >= startOfToday && date < startOfTomorrow)
        return NoteDateGroup::today;
    if (date >= startOfYesterday && date < startOfToday)
        return NoteDateGroup::yesterday;
    if (date >= startOfLastSevenDays)
        return NoteDateGroup::lastSevenDays;
    return NoteDateGroup::older;
}

NotesLibraryProxy::NotesLibraryProxy(QObject* parent) : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
    // Bounds from the wall clock until a library supplies its own clock's time.
    m_bounds = NoteDateBounds::at(Instant::now(), m_zone);
    // Every row change, including filtering and sorting, may change the first section or the
    // count.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, &NotesLibraryProxy::updateFirstSection);
    connect(this, &QAbstractItemModel::modelReset, this, &NotesLibraryProxy::updateFirstSection);
    connect(this, &QAbstractItemModel::layoutChanged, this, &NotesLibraryProxy::updateFirstSection);
    connect(this, &QAbstractItemModel::dataChanged, this, &NotesLibraryProxy::updateFirstSection);
}

void NotesLibraryProxy::setLibrary(NoteLibraryModel* library)
{
    if (m_library == library)
        return;
    if (m_library)
        disconnect(m_library, nullptr, this, nullptr);
    m_library = library;
    if (library) {
        // A load brings new dates: take the day anew before the proxy re-sorts.
        connect(library, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            m_bounds = NoteDateBounds::at(m_library->now(), m_zone);
        });
        // A list left open past midnight: its sections move on with the day.
        connect(library, &NoteLibraryModel::minuteTicked, this, [this] {
            if (NoteDateBounds::at(m_library->now(), m_zone).startOfToday != m_bounds.startOfToday)
                refreshDay();
        });
        m_bounds = NoteDateBounds::at(library->now(), m_zone);
    }
    setSourceModel(library);
    // Sorting on column 0 makes lessThan run; with dynamic sorting on, later source changes
    // re-sort on their own.
    sort(0);
    updateFirstSection();
    emit libraryChanged();
}

void NotesLibraryProxy::refreshDay()
{
    if (!m_library)
        return;
    m_bounds = NoteDateBounds::at(m_library->now(), m_zone);
    // invalidate re-runs both the filter and the sort, so rows move between sections under the new
    // bounds.
    invalidate();
}

void NotesLibraryProxy::setSearchText(const QString& text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    m_needle = NoteFormatting::searchFolded(text);
    invalidateRowsFilter();
    emit searchTextChanged();
}

QString NotesLibraryProxy::groupTitle(NoteDateGroup group)
{
    switch (group) {
    case NoteDateGroup::today:
        return QCoreApplication::translate("NotesListView", "Today");
    case NoteDateGroup::yesterday:
        return QCoreApplication::translate("NotesListView", "Yesterday");
    case NoteDateGroup::lastSevenDays:
        return QCoreApplication::translate("NotesListView", "Last 7 Days");
    case NoteDateGroup::older:
        break;
    }
    return QCoreApplication::translate("NotesListView", "Older");
}

NoteDateGroup NotesLibraryProxy::groupOfSourceRow(int sourceRow) const
{
    return m_bounds.groupOf(m_library->item(sourceRow).date());
}

bool NotesLibraryProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (!m_library)
        return false;
    // An empty search accepts every row without touching the folded texts.
    if (m_needle.isEmpty() && m_searchText.isEmpty())
        return true;
    // Title first, then the text (content or summary); never topics or action items.
    return m_library->foldedTitle(sourceRow).contains(m_needle) || m_library->foldedText(sourceRow).contains(m_needle);
}

bool NotesLibraryProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const NoteDateGroup a = groupOfSourceRow(left.row());
    const NoteDateGroup b = groupOfSourceRow(right.row());
    if (a != b)
        return a < b;
    // Within a group, the source row order is kept, which is the library's pinned-then-newest
    // order.
    return left.row() < right.row();
}

QVariant NotesLibraryProxy::data(const QModelIndex& index, int role) const
{
    if (role == SectionRole) {
        if (!m_library || !index.isValid())
            return {};
        return groupTitle(groupOfSourceRow(mapToSource(index).row()));
    }
    return QSortFilterProxyModel::data(index, role);
}

QHash<int, QByteArray> NotesLibraryProxy::roleNames() const
{
    QHash<int, QByteArray> names = QSortFilterProxyModel::roleNames();
    names.insert(SectionRole, "section");
    return names;
}

void NotesLibraryProxy::updateFirstSection()
{
    // The first section is read through the proxy's own SectionRole, so it names the first row
    // that passes the filter.
    const QString first = rowCount() > 0 ? data(index(0, 0), SectionRole).toString() : QString();
    if (first != m_firstSection) {
        m_firstSection = first;
        emit firstSectionChanged();
    }
    if (rowCount() != m_lastCount) {
        m_lastCount = rowCount();
        emit countChanged();
    }
}

int NotesLibraryProxy::rowOfItem(const QString& itemId) const
{
    const auto id = Uuid::parse(QStringView(itemId));
    if (!m_library || !id)
        return -1;
    const int sourceRow = m_library->rowOf(*id);
    if (sourceRow < 0)
        return -1;
    // A row hidden by the filter maps to an invalid index, whose row is -1.
    return mapFromSource(m_library->index(sourceRow)).row();
}

QString NotesLibraryProxy::itemIdAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    // Out of range gives an empty string rather than a lookup through an invalid index.
    return data(index(row, 0), NoteLibraryModel::ItemIdRole).toString();
}
