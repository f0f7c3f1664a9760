#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "NotesViewModel.h"

// What the read-only page of one enhanced note shows, taken from the library item with
// `itemId`: the meeting title, the generation time, the summary, the decisions, the action
// items (description, assignee, due date, done) and the topics, in stored order.
class EnhancedNoteDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(NotesViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY changed)
    Q_PROPERTY(QString itemId READ itemId WRITE setItemId NOTIFY changed)
    Q_PROPERTY(bool valid READ isValid NOTIFY changed)
    Q_PROPERTY(QString meetingTitle READ meetingTitle NOTIFY changed)
    Q_PROPERTY(QString generatedAtText READ generatedAtText NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QStringList decisions READ decisions NOTIFY changed)
    // Each: {description, assignee ("" when none), dueDateText ("" when none), isCompleted}.
    Q_PROPERTY(QVariantList actionItems READ actionItems NOTIFY changed)
    Q_PROPERTY(QStringList topics READ topics NOTIFY changed)

public:
    explicit EnhancedNoteDetailModel(QObject* parent = nullptr);

    NotesViewModel* viewModel() const { return m_viewModel; }
    void setViewModel(NotesViewModel* model);
    QString itemId() const { return m_itemId; }
    void setItemId(const QString& id);

    bool isValid() const { return m_valid; }
    QString meetingTitle() const { return m_meetingTitle; }
    QString generatedAtText() const { return m_generatedAtText; }
    QString summary() const { return m_summary; }
    QStringList decisions() const { return m_decisions; }
    QVariantList actionItems() const { return m_actionItems; }
    QStringList topics() const { return m_topics; }

signals:
    void changed();

private:
    void refresh();

    QPointer<NotesViewModel> m_viewModel;
    QString m_itemId;
    bool m_valid = false;
    QString m_meetingTitle;
    QString m_generatedAtText;
    QString m_summary;
    QStringList m_decisions;
    QVariantList m_actionItems;
    QStringList m_topics;
};
