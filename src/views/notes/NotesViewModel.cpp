/*
 * Keeps the Notes lists in step with the store: every operation first clears `error`, then calls
 * the DatabaseManager, and a thrown exception becomes the `error` text through describe() and
 * fail(). Reads split notes into `m_pinnedNotes` and `m_notes` and rebuild `m_library`. After a
 * write, togglePin and saveNewNote reload everything with loadUnifiedItems, while
 * updateNoteContent and deleteNote patch the lists in place. The selection is held only as an
 * identifier and is looked up in the library on each read, so it follows reloads and removals
 * without being cleared.
 */
#include "NotesViewModel.h"

#include "platform/foundation/Logging.h"
#include "platform/foundation/UserFacingError.h"
#include "platform/foundation/Uuid.h"
#include "storage/DatabaseManager.h"

#include <QHash>

#include <algorithm>
#include <unordered_map>

namespace {

// A UserFacingError gives its own description; any other exception falls back to its what() text,
// decoded as UTF-8.
QString describe(const std::exception& error)
{
    const auto* userFacing = dynamic_cast<const UserFacingError*>(&error);
    return userFacing ? userFacing->description() : QString::fromUtf8(error.what());
}

// Changes at most the first note with a matching id, and does nothing when the list has none, so
// patch() can call it on both lists and only the one that holds the note changes.
void replaceFirst(std::vector<Note>& list, const Note& updated)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const Note& n) { return n.id == updated.id; });
    if (it != list.end())
        *it = updated;
}

// Removes every note with the id (erase–remove), so duplicates do not survive a delete.
void eraseAll(std::vector<Note>& list, const QUuid& id)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Note& n) { return n.id == id; }), list.end());
}

}  // namespace

// Delegates to the second constructor with the process-wide store.
NotesViewModel::NotesViewModel(QObject* parent) : NotesViewModel(DatabaseManager::shared(), parent) {}

// Keeps only a pointer to the store, so the store must outlive this model.
NotesViewModel::NotesViewModel(DatabaseManager& database, QObject* parent) : QObject(parent), m_database(&database)
{
    // The selected item follows the library: a load, a save or a delete may change or remove it.
    connect(&m_library, &QAbstractItemModel::modelReset, this, &NotesViewModel::selectedItemChanged);
    connect(&m_library, &QAbstractItemModel::rowsRemoved, this, &NotesViewModel::selectedItemChanged);
    connect(&m_library, &QAbstractItemModel::dataChanged, this, &NotesViewModel::selectedItemChanged);
}

// Setting the same id again returns before either signal. A real change emits both, because
// selectedKind and selectedItem read the id.
void NotesViewModel::setSelectedItemID(std::optional<QUuid> id)
{
    if (m_selectedItemID == id)
        return;
    m_selectedItemID = id;
    emit selectedItemIDChanged();
    emit selectedItemChanged();
}

QString NotesViewModel::selectedItemIDText() const
{
    // An empty string stands for no selection.
    return m_selectedItemID ? Uuid::toText(*m_selectedItemID) : QString();
}

void NotesViewModel::setSelectedItemIDText(const QString& id)
{
    // The optional from Uuid::parse is stored as it is, so text that gives no value clears the
    // selection.
    setSelectedItemID(Uuid::parse(QStringView(id)));
}

const NoteListItem* NotesViewModel::itemWithID(const QUuid& id) const
{
    // The result points into the library's own item, so a caller should not keep it across a
    // reload that replaces the items.
    const int row = m_library.rowOf(id);
    return row < 0 ? nullptr : &m_library.item(row);
}

const NoteListItem* NotesViewModel::selectedItem() const
{
    // Null both when nothing is selected and when the selected id is no longer listed.
    return m_selectedItemID ? itemWithID(*m_selectedItemID) : nullptr;
}

QString NotesViewModel::selectedKind() const
{
    const NoteListItem* item = selectedItem();
    if (!item)
        return {};
    // Any item that is not standalone is reported as enhanced.
    return item->isStandalone() ? QStringLiteral("standalone") : QStringLiteral("enhanced");
}

void NotesViewModel::setLoading(bool loading)
{
    // The guard keeps a repeated value from emitting isLoadingChanged again.
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void NotesViewModel::setError(std::optional<QString> error)
{
    // Clearing an error that is already clear emits nothing, so every operation can call
    // setError(std::nullopt) on entry without cost.
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void NotesViewModel::fail(const std::exception& error)
{
    setError(describe(error));
}

// Both lists are assigned only after the fetch returns. A throwing fetch therefore leaves them as
// they were, and the loading flag drops on either path.
void NotesViewModel::loadNotes()
{
    setLoading(true);
    setError(std::nullopt);
    try {
        const std::vector<Note> all = m_database->fetchAllNotes();
        std::vector<Note> pinned, unpinned;
        // The split keeps the store's order inside each list.
        for (const Note& n : all)
            (n.isPinned ? pinned : unpinned).push_back(n);
        m_pinnedNotes = std::move(pinned);
        m_notes = std::move(unpinned);
    } catch (const std::exception& error) {
        fail(error);
    }
    setLoading(false);
}

// All three fetches finish before any state changes, so a failure in any of them leaves the
// library and both lists untouched.
void NotesViewModel::loadUnifiedItems()
{
    setLoading(true);
    setError(std::nullopt);
    try {
        std::vector<Note> notes = m_database->fetchAllNotes();
        std::vector<EnhancedNote> enhanced = m_database->fetchReadableEnhancedNotes();
        const std::vector<Meeting> meetings = m_database->fetchMeetings();

        // Meeting titles are keyed by meeting id. QHash::insert overwrites, so with a repeated id
        // the last meeting fetched wins.
        QHash<QUuid, QString> titles;
        titles.reserve(qsizetype(meetings.size()));
        for (const Meeting& m : meetings)
            titles.insert(m.id, m.title);

        std::vector<NoteListItem> items;
        items.reserve(notes.size() + enhanced.size());
        for (const Note& n : notes)
            items.push_back(NoteListItem::standalone(n));
        for (EnhancedNote& e : enhanced) {
            const auto title = titles.constFind(e.meetingID);
            // An enhanced note whose meeting is not among the fetched meetings is titled
            // "Meeting".
            QString meetingTitle = title != titles.cend() ? *title : QStringLiteral("Meeting");
            items.push_back(NoteListItem::enhanced(std::move(e), std::move(meetingTitle)));
        }
        // The sort is stable, so items that comesBefore ranks equal keep the order they were
        // appended in: standalone notes in fetch order, then enhanced notes.
        std::stable_sort(items.begin(), items.end(), &NoteListItem::comesBefore);

        m_library.reset(std::move(items));
        std::vector<Note> pinned, unpinned;
        // The loop above passed each note as const, so moving the notes out here leaves the built
        // items alone.
        for (Note& n : notes)
            (n.isPinned ? pinned : unpinned).push_back(std::move(n));
        m_pinnedNotes = std::move(pinned);
        m_notes = std::move(unpinned);
    } catch (const std::exception& error) {
        fail(error);
    }
    setLoading(false);
}

// Gives nothing both for a missing meeting and for a failed fetch. The failure is only logged and
// does not touch `error`.
std::optional<QString> NotesViewModel::fetchMeetingTitle(const QUuid& meetingID)
{
    try {
        const std::optional<Meeting> meeting = m_database->fetchMeeting(meetingID);
        if (!meeting)
            return std::nullopt;
        return meeting->title;
    } catch (const std::exception& error) {
        qCCritical(lcNotesViewModel, "Failed to fetch meeting title for %s: %s", qUtf8Printable(Uuid::toText(meetingID)),
                   qUtf8Printable(describe(error)));
        return std::nullopt;
    }
}

// The new flag is the inverse of the caller's value, not of the stored one. For example, a caller
// that saw pinned=true while the row is already unpinned writes false again. A note that is no
// longer stored is not written, but the library still reloads.
void NotesViewModel::togglePin(const Note& note)
{
    setError(std::nullopt);
    try {
        // The row as stored now: a copy held by a view may predate an edit or lines the
        // meeting's notes coordinator appended, which writing the copy would undo.
        std::optional<Note> stored = m_database->fetchNote(note.id);
        if (stored) {
            Note flipped = *stored;
            flipped.isPinned = !note.isPinned;
            flipped.updatedAt = Instant::now();
            m_database->updateNote(flipped);
        }
    } catch (const std::exception& error) {
        fail(error);
        return;
    }
    loadUnifiedItems();
}

// Only `note.id` is read. The local lists and the library change only after the store delete
// succeeds. The selected id is not cleared, so selectedItem() becomes null once the row is
// removed.
void NotesViewModel::deleteNote(const Note& note)
{
    setError(std::nullopt);
    try {
        m_database->deleteNote(note.id);
    } catch (const std::exception& error) {
        fail(error);
        return;
    }
    eraseAll(m_notes, note.id);
    eraseAll(m_pinnedNotes, note.id);
    m_library.removeAll(note.id);
}

// The library row becomes a standalone item built from `updated`. The pinned flag is not looked
// at, so the note stays in whichever list already held it.
void NotesViewModel::patch(const Note& updated)
{
    const int row = m_library.rowOf(updated.id);
    if (row >= 0)
        m_library.replace(row, NoteListItem::standalone(updated));
    replaceFirst(m_notes, updated);
    replaceFirst(m_pinnedNotes, updated);
}

// Returns nothing in three cases: the fetch failed, the note is gone, or the write failed. Worked
// example with a basis: basis "a", stored "a\nb", content "a!" gives "a!\nb", which is written and
// returned.
std::optional<QString> NotesViewModel::updateNoteContent(const Note& note, const QString& content,
                                                         const std::optional<QString>& basis)
{
    setError(std::nullopt);
    std::optional<Note> stored;
    try {
        stored = m_database->fetchNote(note.id);
    } catch (const std::exception& error) {
        fail(error);
        return std::nullopt;
    }
    if (!stored)
        return std::nullopt;
    Note updated = *stored;
    updated.content = basis ? mergedContent(*basis, content, stored->content) : content;
    // The no-op shortcut applies only with a basis; without one the same content is still written
    // with a fresh updatedAt.
    if (basis && updated.content == stored->content)
        return updated.content;  // nothing to write: viewing or retyping a note leaves it as it is
    updated.updatedAt = Instant::now();
    try {
        m_database->updateNote(updated);
    } catch (const std::exception& error) {
        fail(error);
        return std::nullopt;
    }
    // The lists are patched before noteStored is emitted, so listeners read the new value from
    // them.
    patch(updated);
    emit noteStored(updated);
    return updated.content;
}

// The new note starts unpinned with equal created and updated times. It goes to the front of
// `m_notes` only; the library is left for the caller to reload, as saveNewNote does.
bool NotesViewModel::createNote(const QString& content, const std::optional<QUuid>& meetingID)
{
    Note note;
    note.id = Uuid::create();
    note.meetingID = meetingID;
    note.content = content;
    note.isPinned = false;
    note.createdAt = Instant::now();
    note.updatedAt = note.createdAt;
    setError(std::nullopt);
    try {
        m_database->saveNote(note);
    } catch (const std::exception& error) {
        fail(error);
        return false;
    }
    m_notes.insert(m_notes.begin(), note);
    return true;
}

std::optional<Note> NotesViewModel::noteForID(const QUuid& id)
{
    // The library copy is preferred. Items whose note() is null, such as enhanced entries, fall
    // through to the store.
    if (const NoteListItem* item = itemWithID(id); item && item->note())
        return *item->note();
    try {
        return m_database->fetchNote(id);
    } catch (const std::exception& error) {
        fail(error);
        return std::nullopt;
    }
}

void NotesViewModel::togglePin(const QString& id)
{
    // Text that does not parse, or an id with no note, does nothing and sets no error.
    if (const auto uuid = Uuid::parse(QStringView(id)))
        if (const auto note = noteForID(*uuid))
            togglePin(*note);
}

void NotesViewModel::deleteNote(const QString& id)
{
    if (const auto uuid = Uuid::parse(QStringView(id))) {
        // A Note holding only the id is enough, because deleteNote reads nothing else.
        Note note;
        note.id = *uuid;
        deleteNote(note);
    }
}

QString NotesViewModel::fetchMeetingTitle(const QString& meetingID)
{
    const auto uuid = Uuid::parse(QStringView(meetingID));
    // An empty string covers unparsable text, a missing meeting and a failed fetch alike.
    return uuid ? fetchMeetingTitle(*uuid).value_or(QString()) : QString();
}

QString NotesViewModel::trimmedNoteText(const QString& text)
{
    return text.trimmed();
}

bool NotesViewModel::saveNewNote(const QString& text)
{
    const QString trimmed = trimmedNoteText(text);
    // A blank text returns false without calling createNote, so `error` is not set.
    if (trimmed.isEmpty())
        return false;
    if (!createNote(trimmed))
        return false;
    loadUnifiedItems();
    return true;
}

// Worked example: basis "a\nb", stored "a\nb\nc", edited "a\nB". The basis counts are a:1 and b:1.
// Each stored line uses up one count, so only "c" is left over, and the result is "a\nB\nc".
QString NotesViewModel::mergedContent(const QString& basis, const QString& edited, const QString& stored)
{
    if (stored == basis)
        return edited;
    // Lines of the stored text that the basis does not hold, counting repeats.
    QHash<QStringView, int> basisLines;
    // Counting lines rather than keeping a set keeps repeats. With basis "x" and stored "x\nx",
    // the second "x" counts as added.
    for (QStringView line : QStringView(basis).split(u'\n'))
        ++basisLines[line];
    QStringList added;
    for (QStringView line : QStringView(stored).split(u'\n')) {
        auto it = basisLines.find(line);
        if (it != basisLines.end() && *it > 0)
            --*it;
        else
            added << line.toString();
    }
    // Blank lines only at the front of the added run are dropped; for basis "a" and stored
    // "a\n\nc" the added lines are just "c". Blank lines between added lines stay.
    while (!added.isEmpty() && added.front().isEmpty())
        added.removeFirst();
    // When the other writer added only blank lines, the edit is kept as typed.
    if (added.isEmpty())
        return edited;
    QString out = edited;
    // A separator is added only when the edit is non-empty and lacks a trailing line break, so an
    // empty edit yields the added lines alone.
    if (!out.isEmpty() && !out.endsWith(u'\n'))
        out += u'\n';
    return out + added.join(u'\n');
}
