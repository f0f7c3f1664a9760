#pragma once

#include "model/TranscriptSegment.h"

#include <QAbstractListModel>
#include <QList>

// The live transcript as a list model, so QML views update row by row instead of rebuilding
// the whole list at every new segment. Kept in step by TranscriptionCoordinator.
class TranscriptSegmentListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TextRole,
        StartTimeRole,
        EndTimeRole,
        ConfidenceRole,
        SpeakerRole,  // "" when unlabelled
        FromSystemRole,  // heard on the computer's audio (false where not known)
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<TranscriptSegment>& segments() const { return m_segments; }
    // One flag per row: the row was heard on the computer's audio (the other side), not on the
    // microphone; false for rows whose source is not known (a stored transcript's).
    const QList<bool>& fromSystem() const { return m_fromSystem; }
    bool isFromSystem(int row) const { return m_fromSystem.value(row, false); }

    void append(const TranscriptSegment& segment, bool fromSystem = false);
    // Replaces every row: the same number of rows is one dataChanged from the first row that
    // changed to the last (none when none did), another number a reset. A row keeps its source
    // flag by identity; a row new to the list has none.
    void update(const QList<TranscriptSegment>& segments);
    void clear();

signals:
    void countChanged();

private:
    QList<TranscriptSegment> m_segments;
    QList<bool> m_fromSystem;
};
