/*
 * Answers each question about a library entry from whichever case it holds. Each accessor
 * dereferences the pointer of the case isStandalone selected, so that pointer is never null there.
 */
#include "NoteListItem.h"

#include "NoteFormatting.h"

QUuid NoteListItem::id() const
{
    return isStandalone() ? note()->id : enhancedNote()->note.id;
}

QString NoteListItem::title() const
{
    return isStandalone() ? NoteFormatting::noteTitle(note()->content) : enhancedNote()->meetingTitle;
}

Instant NoteListItem::date() const
{
    return isStandalone() ? note()->updatedAt : enhancedNote()->note.generatedAt;
}

bool NoteListItem::isPinned() const
{
    return isStandalone() && note()->isPinned;
}

const QString& NoteListItem::text() const
{
    return isStandalone() ? note()->content : enhancedNote()->note.summary;
}

bool NoteListItem::comesBefore(const NoteListItem& a, const NoteListItem& b)
{
    // Pinned items come first; with equal pinning, the later date comes first. Equal dates compare
    // false both ways.
    if (a.isPinned() != b.isPinned())
        return a.isPinned();
    return a.date() > b.date();
}
