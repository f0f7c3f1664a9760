#pragma once

#include "model/Note.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "NotesViewModel.h"

// The logic of one note editor: the text being edited and its autosave. An edit starts (or
// restarts) a half-second wait on the monotonic clock; when it ends, the text is saved for the
// note that was shown when the edit was made. Showing another note, pinning and the editor's
// end save a pending edit first, so nothing typed is lost. Loading a note is no edit: viewing a
// note never rewrites it. Main thread.
class NoteEditorController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(NotesViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    // The note shown, by identifier text; "" for none.
    Q_PROPERTY(QString noteId READ noteId WRITE setNoteId NOTIFY noteChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // The title of the saved text (it follows a save, not each keystroke).
    Q_PROPERTY(QString title READ title NOTIFY noteChanged)
    Q_PROPERTY(bool isPinned READ isPinned NOTIFY noteChanged)
    Q_PROPERTY(QString createdAtText READ createdAtText NOTIFY noteChanged)
    Q_PROPERTY(bool hasMeeting READ hasMeeting NOTIFY noteChanged)
    Q_PROPERTY(QString meetingId READ meetingId NOTIFY noteChanged)
    Q_PROPERTY(QString meetingTitle READ meetingTitle NOTIFY noteChanged)
    Q_PROPERTY(bool savePending READ isSavePending NOTIFY savePendingChanged)

public:
    static constexpr int kDebounceMs = 500;

    explicit NoteEditorController(QObject* parent = nullptr);
    ~NoteEditorController() override;

    NotesViewModel* viewModel() const { return m_viewModel; }
    void setViewModel(NotesViewModel* model);
    QString noteId() const;
    void setNoteId(const QString& id);
    const std::optional<Note>& note() const { return m_note; }
    QString text() const { return m_text; }
    QString title() const;
    bool isPinned() const { return m_note && m_note->isPinned; }
    QString createdAtText() const;
    bool hasMeeting() const { return m_note && m_note->meetingID; }
    QString meetingId() const;
    QString meetingTitle() const { return m_meetingTitle; }
    bool isSavePending() const { return m_pending.has_value(); }

    // The user changed the text: an unchanged text schedules nothing.
    Q_INVOKABLE void edit(const QString& text);
    // Saves a pending edit now.
    Q_INVOKABLE void flush();
    Q_INVOKABLE void togglePin();
    // Deletes the note (a pending edit of it is dropped) and clears the selection.
    Q_INVOKABLE void deleteNote();

signals:
    void viewModelChanged();
    void noteChanged();
    void textChanged();
    void savePendingChanged();
    // After a save, with the note's identifier text.
    void saved(const QString& noteId);

private:
    struct Pending {
        Note note;     // the note the edit belongs to, taken when it was scheduled
        QString text;
    };
    void load(const QUuid& id);
    void followStoredNote();
    void save();
    void setText(const QString& text);
    void refreshMeetingTitle();

    QPointer<NotesViewModel> m_viewModel;
    std::optional<QUuid> m_noteId;
    std::optional<Note> m_note;
    QString m_text;
    // The stored content the current text started from: a save keeps lines another writer
    // added to the stored note since.
    QString m_basis;
    QString m_meetingTitle;
    std::optional<Pending> m_pending;
    QTimer m_timer;
};
