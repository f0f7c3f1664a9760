#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariantMap>

// A list model over rows of named values, for QML views of the application state's lists.
// Each row must carry "id"; setRows() tells the views only what changed when the new list
// keeps the old rows in front (the live transcript grows at its end), and resets otherwise.
class VariantListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    explicit VariantListModel(QList<QByteArray> roleNames, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(QList<QVariantMap> rows);
    // One row added at the end, one row replaced: for callers that know what changed.
    void appendRow(QVariantMap row);
    void setRow(int row, QVariantMap values);
    const QList<QVariantMap>& rows() const { return m_rows; }
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void countChanged();

private:
    QList<QByteArray> m_roleNames;
    QList<QVariantMap> m_rows;
};
