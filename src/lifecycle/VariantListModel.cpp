/*
 * Exposes a list of QVariantMap rows to views, one role per configured name, and keeps views in
 * step through either fine-grained inserts and updates or a full reset.
 */
#include "VariantListModel.h"

VariantListModel::VariantListModel(QList<QByteArray> roleNames, QObject* parent)
    : QAbstractListModel(parent)
    , m_roleNames(std::move(roleNames))
{
}

int VariantListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VariantListModel::data(const QModelIndex& index, int role) const
{
    // Role Qt::UserRole + 1 + i maps to the i-th role name: with names {"id", "text"}, role
    // Qt::UserRole + 2 gives column 1 and reads the row's "text" value.
    const int column = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= m_rows.size() || column < 0 || column >= m_roleNames.size())
        return {};
    return m_rows.at(index.row()).value(QString::fromUtf8(m_roleNames.at(column)));
}

QHash<int, QByteArray> VariantListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roleNames.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roleNames.at(i));
    return names;
}

QVariantMap VariantListModel::get(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : QVariantMap{};
}

void VariantListModel::setRows(QList<QVariantMap> rows)
{
    const qsizetype common = std::min(rows.size(), m_rows.size());
    qsizetype prefix = 0;
    // The prefix is measured by "id" only; changed content under the same id is handled by
    // dataChanged below.
    while (prefix < common && rows.at(prefix).value("id") == m_rows.at(prefix).value("id"))
        ++prefix;

    // Example: old ids [a, b] and new [a, b, c] give prefix 2, so a and b are refreshed if they
    // differ and c is appended; new [a] or [a, x] gives prefix 1 and falls to the reset. An empty
    // model also takes this path and only inserts.
    if (prefix == m_rows.size() && rows.size() >= m_rows.size()) {
        // Same rows in front: refresh the changed ones (a speaker label added), append the rest.
        for (qsizetype i = 0; i < prefix; ++i) {
            if (rows.at(i) != m_rows.at(i)) {
                m_rows[i] = rows.at(i);
                emit dataChanged(index(int(i)), index(int(i)));
            }
        }
        if (rows.size() > m_rows.size()) {
            beginInsertRows({}, int(m_rows.size()), int(rows.size() - 1));
            for (qsizetype i = m_rows.size(); i < rows.size(); ++i)
                m_rows.append(rows.at(i));
            endInsertRows();
            emit countChanged();
        }
        return;
    }
    // Anything else, such as removed, reordered or fewer rows, replaces the whole list.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    emit countChanged();
}

void VariantListModel::appendRow(QVariantMap row)
{
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.append(std::move(row));
    endInsertRows();
    emit countChanged();
}

void VariantListModel::setRow(int row, QVariantMap values)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row] = std::move(values);
    // The count is unchanged, so only dataChanged is emitted; an out-of-range row is ignored
    // before this point.
    emit dataChanged(index(row), index(row));
}
