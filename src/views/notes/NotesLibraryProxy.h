#pragma once

#include "NoteLibraryModel.h"

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

// The date section of a library item, in the order the list shows the sections.
enum class NoteDateGroup { today, yesterday, lastSevenDays, older };

// Where a date falls relative to the local day of `now`: today, yesterday, on or after the
// first instant of the day seven days before today (which takes in dates later than today
// too), or older.
struct NoteDateBounds {
    Instant startOfToday;
    Instant startOfTomorrow;
    Instant startOfYesterday;
    Instant startOfLastSevenDays;

    static NoteDateBounds at(Instant now, const QTimeZone& zone);
    NoteDateGroup groupOf(Instant date) const;
};

// The list the notes column shows: the library's items that pass the search, ordered by date
// section and, inside a section, in library order. The library puts pinned notes first, so a
// pinned old note still lists in Older (at its top) and each section has one header. Each row
// gives its section's title in the role "section". A keystroke refilters in place; it never
// resets the list.
class NotesLibraryProxy : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(NoteLibraryModel* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // The section of the first row ("" when the list is empty): its header sits closer to the top.
    Q_PROPERTY(QString firstSection READ firstSection NOTIFY firstSectionChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum { SectionRole = Qt::UserRole + 100 };

    explicit NotesLibraryProxy(QObject* parent = nullptr);

    NoteLibraryModel* library() const { return m_library; }
    void setLibrary(NoteLibraryModel* library);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    QString firstSection() const { return m_firstSection; }
    int count() const { return rowCount(); }
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }

    static QString groupTitle(NoteDateGroup group);
    NoteDateGroup groupOfSourceRow(int sourceRow) const;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes the current day again (the sections of a list left open past midnight).
    Q_INVOKABLE void refreshDay();
    // The row showing the item with this identifier text (-1 when it is not listed), and the
    // identifier text of a row ("" outside the list): the arrow keys move the selection.
    Q_INVOKABLE int rowOfItem(const QString& itemId) const;
    Q_INVOKABLE QString itemIdAt(int row) const;

signals:
    void libraryChanged();
    void searchTextChanged();
    void firstSectionChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void updateFirstSection();

    QPointer<NoteLibraryModel> m_library;
    QString m_searchText;
    QString m_needle;  // the search text folded like the rows' search texts
    NoteDateBounds m_bounds;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QString m_firstSection;
    int m_lastCount = 0;
};
