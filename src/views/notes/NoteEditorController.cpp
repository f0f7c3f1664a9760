/*
 * Drives one note editor around a pending edit and a single-shot 500 ms timer. load copies the
 * stored note and takes its content as the merge basis. edit records the text together with the
 * note it belongs to and restarts the timer. save passes the text and the basis to the view model
 * and takes back what was stored. followStoredNote answers the view model's selection signal by
 * taking in a changed stored note. flush saves at once and runs before the view model, the note or
 * the pin changes, and from the destructor.
 */
#include "NoteEditorController.h"

#include "NoteFormatting.h"
#include "platform/foundation/DateTexts.h"
#include "NotesViewModel.h"
#include "platform/foundation/Uuid.h"

NoteEditorController::NoteEditorController(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);  // QTimer waits on the monotonic clock
    m_timer.setInterval(kDebounceMs);
    connect(&m_timer, &QTimer::timeout, this, &NoteEditorController::save);
}

NoteEditorController::~NoteEditorController()
{
    // An editor taken off the screen still saves what was typed into it.
    flush();
}

void NoteEditorController::setViewModel(NotesViewModel* model)
{
    if (m_viewModel == model)
        return;
    // The pending edit is saved through the view model it was typed against, before m_viewModel is
    // replaced.
    flush();
    if (m_viewModel)
        disconnect(m_viewModel, nullptr, this, nullptr);
    m_viewModel = model;
    if (model)
        connect(model, &NotesViewModel::selectedItemChanged, this, &NoteEditorController::followStoredNote);
    emit viewModelChanged();
    if (m_noteId)
        load(*m_noteId);
}

QString NoteEditorController::noteId() const
{
    return m_noteId ? Uuid::toText(*m_noteId) : QString();
}

void NoteEditorController::setNoteId(const QString& id)
{
    const std::optional<QUuid> uuid = Uuid::parse(QStringView(id));
    // Two empty optionals compare equal, so "" or unparsable text is a no-op while no note is
    // shown.
    if (uuid == m_noteId)
        return;
    // The previous note's edit is saved under its own identifier before the other note shows.
    flush();
    m_noteId = uuid;
    if (uuid)
        load(*uuid);
    else {
        m_note.reset();
        setText({});
        m_basis.clear();
        emit noteChanged();
    }
}

void NoteEditorController::load(const QUuid& id)
{
    m_note.reset();
    if (m_viewModel)
        if (const NoteListItem* item = m_viewModel->itemWithID(id); item && item->note())
            m_note = *item->note();
    // A note the view model lacks gives empty text and basis, and edit then ignores typing because
    // m_note is empty.
    m_basis = m_note ? m_note->content : QString();
    refreshMeetingTitle();
    setText(m_basis);  // shown, not edited: nothing is scheduled
    emit noteChanged();
}

void NoteEditorController::followStoredNote()
{
    if (!m_viewModel || !m_noteId)
        return;
    const NoteListItem* item = m_viewModel->itemWithID(*m_noteId);
    // A selection change that leaves this note's stored copy equal to the held one changes nothing
    // here.
    if (!item || !item->note() || (m_note && *item->note() == *m_note))
        return;
    const Note stored = *item->note();
    // With no unsaved typing, the editor shows what is stored (lines appended by the meeting's
    // notes, a reload after a pin); typing in progress is left alone and merged when saved.
    if (!m_pending && m_text == m_basis) {
        m_basis = stored.content;
        setText(stored.content);
    }
    // refreshMeetingTitle reads m_note, so the title is refreshed only after the new copy is
    // stored.
    const bool meetingChanged = !m_note || m_note->meetingID != stored.meetingID;
    m_note = stored;
    if (meetingChanged)
        refreshMeetingTitle();
    emit noteChanged();
}

void NoteEditorController::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
}

void NoteEditorController::edit(const QString& text)
{
    if (text == m_text || !m_note)
        return;
    m_text = text;
    emit textChanged();
    // savePendingChanged fires only when an edit first becomes pending; later keystrokes replace
    // the text and restart the wait.
    const bool wasPending = m_pending.has_value();
    m_pending = Pending{*m_note, text};
    m_timer.start();
    if (!wasPending)
        emit savePendingChanged();
}

void NoteEditorController::flush()
{
    if (!m_pending)
        return;
    m_timer.stop();
    save();
}

void NoteEditorController::save()
{
    if (!m_pending)
        return;
    // The edit is taken out and cleared before the view model is called, so a nested save finds
    // nothing pending.
    const Pending pending = std::move(*m_pending);
    m_pending.reset();
    emit savePendingChanged();
    if (!m_viewModel)
        return;
    // When another note is shown by now, the merge basis is the content of the note as it was when
    // the edit was scheduled.
    const bool current = m_note && m_note->id == pending.note.id;
    const QString basis = current ? m_basis : pending.note.content;
    const std::optional<QString> stored = m_viewModel->updateNoteContent(pending.note, pending.text, basis);
    if (!stored)
        return;
    if (current) {
        m_basis = *stored;
        // Lines kept from another writer show in the editor too.
        if (m_text == pending.text)
            setText(*stored);
    }
    emit saved(Uuid::toText(pending.note.id));
}

void NoteEditorController::togglePin()
{
    if (!m_viewModel || !m_note)
        return;
    flush();
    const Note note = *m_note;
    m_viewModel->togglePin(note);
}

void NoteEditorController::deleteNote()
{
    if (!m_viewModel || !m_note)
        return;
    if (m_pending) {
        m_timer.stop();
        m_pending.reset();
        emit savePendingChanged();
    }
    const Note note = *m_note;
    // The QPointer turns null if deleting destroys the view model, so the selection is cleared
    // only on a live one.
    QPointer<NotesViewModel> model = m_viewModel;
    model->deleteNote(note);
    if (model)
        model->setSelectedItemID(std::nullopt);
}

QString NoteEditorController::title() const
{
    return NoteFormatting::noteTitle(m_note ? m_note->content : QString());
}

QString NoteEditorController::createdAtText() const
{
    return m_note ? DateTexts::dateTime(m_note->createdAt) : QString();
}

QString NoteEditorController::meetingId() const
{
    return m_note && m_note->meetingID ? Uuid::toText(*m_note->meetingID) : QString();
}

void NoteEditorController::refreshMeetingTitle()
{
    QString title;
    if (m_viewModel && m_note && m_note->meetingID)
        title = m_viewModel->fetchMeetingTitle(*m_note->meetingID).value_or(QStringLiteral("Meeting"));
    m_meetingTitle = title;
}
