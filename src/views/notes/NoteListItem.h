#pragma once

#include "model/EnhancedNote.h"
#include "model/Note.h"

#include <QString>
#include <QUuid>

#include <variant>

// One entry of the notes library: a note row of the store (also one tied to a meeting), or an
// enhanced note with the title of its meeting. A plain value, rebuilt on every load.
class NoteListItem {
public:
    struct Enhanced {
        EnhancedNote note;
        QString meetingTitle;
        friend bool operator==(const Enhanced&, const Enhanced&) = default;
    };

    static NoteListItem standalone(Note note) { return NoteListItem(std::move(note)); }
    static NoteListItem enhanced(EnhancedNote note, QString meetingTitle)
    {
        return NoteListItem(Enhanced{std::move(note), std::move(meetingTitle)});
    }

    bool isStandalone() const { return std::holds_alternative<Note>(m_value); }
    bool isEnhanced() const { return !isStandalone(); }
    const Note* note() const { return std::get_if<Note>(&m_value); }
    const Enhanced* enhancedNote() const { return std::get_if<Enhanced>(&m_value); }

    // The note's identifier, or the enhanced note's own (not its meeting's).
    QUuid id() const;
    // The note's title rule ("Untitled Note" without a non-empty line), or the meeting title.
    QString title() const;
    // When it last changed: the note's modification time, or the generation time.
    Instant date() const;
    // Only notes are ever pinned.
    bool isPinned() const;
    // What the search reads besides the title: the note's content or the summary.
    const QString& text() const;

    // Same case and equal payloads; items of different cases never compare equal.
    friend bool operator==(const NoteListItem&, const NoteListItem&) = default;

    // The library order: pinned before unpinned, then newer before older. Ties keep their
    // order under a stable sort.
    static bool comesBefore(const NoteListItem& a, const NoteListItem& b);

private:
    explicit NoteListItem(std::variant<Note, Enhanced> value) : m_value(std::move(value)) {}
    std::variant<Note, Enhanced> m_value;
};
