#pragma once

#include "model/ActionItem.h"
#include "platform/foundation/DateTexts.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

// Transcript rows of a detail page: the text and the speaker label the row shows (empty for
// none). Replaced whole when the meeting or its transcript changes; grows at its end while the
// live transcript does.
class TranscriptRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MeetingDetailController")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TextRole, SpeakerRole };
    struct Row {
        QString id;
        QString text;
        QString speaker;
        friend bool operator==(const Row&, const Row&) = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Appends when the new rows keep the old ones in front, changes rows in place when only
    // their contents differ, resets otherwise.
    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return m_rows; }

signals:
    void countChanged();

private:
    std::vector<Row> m_rows;
};

// The action items of an enhanced note, as ActionItemRow shows them.
class ActionItemsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MeetingDetailController")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, DescriptionRole, SubtitleRole, CompletedRole, AssigneeRole, DueTextRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setItems(std::vector<ActionItem> items);

    // The row's second line: the assignee, a middle dot and the due date (a date as the app
    // writes every date), only when the item has both; empty otherwise.
    static QString subtitle(const ActionItem& item, const QLocale& locale = DateTexts::userLocale(),
                            const QTimeZone& zone = QTimeZone::systemTimeZone());

signals:
    void countChanged();

private:
    std::vector<ActionItem> m_items;
};
