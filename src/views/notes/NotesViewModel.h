#pragma once

#include "NoteLibraryModel.h"
#include "NoteListItem.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class DatabaseManager;

// The model of the Notes section: the library of notes and enhanced notes in one sorted list
// (`unifiedItems`), the selected entry, and the note operations of the views (pin, delete,
// save edited content, create). Every operation runs synchronously on the main thread and
// throws nothing: a failed store operation leaves the lists as they were and sets `error`.
class NotesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(NoteLibraryModel* unifiedItems READ unifiedItems CONSTANT)
    Q_PROPERTY(QString selectedItemID READ selectedItemIDText WRITE setSelectedItemIDText NOTIFY selectedItemIDChanged)
    // "standalone", "enhanced", or "" when nothing is selected or the item is gone.
    Q_PROPERTY(QString selectedKind READ selectedKind NOTIFY selectedItemChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)

public:
    // On the process-wide store (the main window's content creates it so).
    explicit NotesViewModel(QObject* parent = nullptr);
    explicit NotesViewModel(DatabaseManager& database, QObject* parent = nullptr);

    NoteLibraryModel* unifiedItems() { return &m_library; }
    const std::vector<Note>& notes() const { return m_notes; }
    const std::vector<Note>& pinnedNotes() const { return m_pinnedNotes; }
    const std::optional<QUuid>& selectedItemID() const { return m_selectedItemID; }
    void setSelectedItemID(std::optional<QUuid> id);
    QString selectedItemIDText() const;
    void setSelectedItemIDText(const QString& id);
    QString selectedKind() const;
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    DatabaseManager& database() const { return *m_database; }

    // The selected library item, when it is listed.
    const NoteListItem* selectedItem() const;
    const NoteListItem* itemWithID(const QUuid& id) const;

    // Re-reads every note into pinnedNotes and notes; unifiedItems is untouched.
    Q_INVOKABLE void loadNotes();
    // Re-reads notes, enhanced notes and meetings and rebuilds the library. An enhanced note
    // that cannot be decoded is left out (and logged) rather than hiding the whole library.
    Q_INVOKABLE void loadUnifiedItems();
    std::optional<QString> fetchMeetingTitle(const QUuid& meetingID);

    // Inverts the pinned flag the caller saw on the stored row as it is now (content changed
    // meanwhile by another writer is kept), then reloads the library.
    void togglePin(const Note& note);
    void deleteNote(const Note& note);
    // Writes `content` to the stored note and patches the lists in place; a note no longer
    // stored is left alone. With `basis` (the content the edit started from), lines another
    // writer added to the stored note since then are kept after the edited text, and nothing
    // is written when the result equals what is stored. Returns the content now stored, or
    // nothing when nothing was stored.
    std::optional<QString> updateNoteContent(const Note& note, const QString& content,
                                             const std::optional<QString>& basis = std::nullopt);
    // Inserts a new note at the front of `notes`; false (with `error` set) when it failed.
    bool createNote(const QString& content, const std::optional<QUuid>& meetingID = std::nullopt);

    // The views' forms, by identifier text.
    Q_INVOKABLE void togglePin(const QString& id);
    Q_INVOKABLE void deleteNote(const QString& id);
    Q_INVOKABLE QString fetchMeetingTitle(const QString& meetingID);
    // The new-note sheet's Save: the text trimmed of blanks and line breaks at both ends;
    // nothing for a blank text. Creates the note, reloads the library, and returns true when
    // the sheet may close (false leaves it open with its text, `error` saying why).
    Q_INVOKABLE bool saveNewNote(const QString& text);
    Q_INVOKABLE void clearError() { setError(std::nullopt); }
    // Whether the sheet's text holds nothing but blanks and line breaks (Save is disabled).
    Q_INVOKABLE bool isBlankNote(const QString& text) const { return trimmedNoteText(text).isEmpty(); }

    static QString trimmedNoteText(const QString& text);
    // What a save writes when the stored note is no longer the text the edit started from
    // (`basis`): the edited text, followed by the lines the other writer added (lines of
    // `stored` that `basis` does not hold, in their order). The meeting's notes coordinator
    // appends lines to a note this way while it may be open in the editor.
    static QString mergedContent(const QString& basis, const QString& edited, const QString& stored);

signals:
    void selectedItemIDChanged();
    // The selection or the item it names changed (loaded, saved, removed).
    void selectedItemChanged();
    void isLoadingChanged();
    void errorChanged();
    // A note's stored row changed through this model (save, pin), with its new value.
    void noteStored(const Note& note);

private:
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void fail(const std::exception& error);
    std::optional<Note> noteForID(const QUuid& id);
    void patch(const Note& updated);

    DatabaseManager* m_database;
    NoteLibraryModel m_library;
    std::vector<Note> m_notes;
    std::vector<Note> m_pinnedNotes;
    std::optional<QUuid> m_selectedItemID;
    bool m_isLoading = false;
    std::optional<QString> m_error;
};
