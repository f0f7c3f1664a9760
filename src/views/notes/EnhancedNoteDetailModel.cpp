/*
 * Holds a copy of one enhanced note's fields for a read-only page. refresh rebuilds the copy
 * whenever the view model, the item identifier or the view model's selection changes. Each rebuild
 * emits the single changed signal that every property shares.
 */
#include "EnhancedNoteDetailModel.h"

#include "NoteFormatting.h"
#include "platform/foundation/DateTexts.h"
#include "NotesViewModel.h"
#include "platform/foundation/Uuid.h"

EnhancedNoteDetailModel::EnhancedNoteDetailModel(QObject* parent) : QObject(parent) {}

void EnhancedNoteDetailModel::setViewModel(NotesViewModel* model)
{
    if (m_viewModel == model)
        return;
    if (m_viewModel)
        disconnect(m_viewModel, nullptr, this, nullptr);
    m_viewModel = model;
    if (model)
        connect(model, &NotesViewModel::selectedItemChanged, this, &EnhancedNoteDetailModel::refresh);
    refresh();
}

void EnhancedNoteDetailModel::setItemId(const QString& id)
{
    if (m_itemId == id)
        return;
    m_itemId = id;
    refresh();
}

void EnhancedNoteDetailModel::refresh()
{
    const NoteListItem::Enhanced* item = nullptr;
    // item stays null when there is no view model, the identifier does not parse, no item has it,
    // or the item is a standalone note; valid then turns false and every text and list is emptied.
    if (m_viewModel)
        if (const auto id = Uuid::parse(QStringView(m_itemId)))
            if (const NoteListItem* found = m_viewModel->itemWithID(*id))
                item = found->enhancedNote();
    m_valid = item != nullptr;
    m_meetingTitle = item ? item->meetingTitle : QString();
    m_generatedAtText = item ? DateTexts::dateTime(item->note.generatedAt) : QString();
    m_summary = item ? item->note.summary : QString();
    m_decisions.clear();
    m_actionItems.clear();
    m_topics.clear();
    if (item) {
        for (const QString& d : item->note.keyDecisions)
            m_decisions << d;
        for (const ActionItem& a : item->note.actionItems) {
            // A missing assignee or due date becomes "", so every map carries all four keys.
            m_actionItems << QVariantMap{
                {QStringLiteral("description"), a.description},
                {QStringLiteral("assignee"), a.assignee.value_or(QString())},
                {QStringLiteral("dueDateText"), a.dueDate ? DateTexts::date(*a.dueDate) : QString()},
                {QStringLiteral("isCompleted"), a.isCompleted}};
        }
        for (const QString& t : item->note.topics)
            m_topics << t;
    }
    emit changed();
}
