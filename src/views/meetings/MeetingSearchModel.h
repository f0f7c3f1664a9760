#pragma once

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

class MeetingListModel;

// The meetings that the search keeps, grouped: rows sorted by date group (scheduled, today,
// yesterday, last 7 days, older) and, inside a group, by start (meetinglist::listedBefore: the
// scheduled ones soonest first, the others newest first, as a reload of the store lists them;
// equal starts in the order of the meeting list). Each keystroke
// re-filters the rows (no reset). Also tells which group comes first, for the first section
// header's smaller top padding.
class MeetingSearchModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MeetingListController")
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString firstGroup READ firstGroup NOTIFY firstGroupChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit MeetingSearchModel(MeetingListModel* source, QObject* parent = nullptr);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    // The date group key of the first row, "" without rows.
    QString firstGroup() const { return m_firstGroup; }
    int count() const { return rowCount(); }

signals:
    void searchTextChanged();
    void firstGroupChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void refreshSummary();

    MeetingListModel* m_source;
    QString m_searchText;
    QString m_firstGroup;
    int m_lastCount = 0;
};
